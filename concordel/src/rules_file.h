// How the rules reader tells that a rules file is unchanged since an earlier
// read on the thread without reading it again (rules_reader.cpp).
//
// A read remembers the file's identity (device, inode, size, mode, change
// and modification times). A later load that finds the same identity by one
// stat() takes the bytes read then. That is trusted only when a rewrite must
// change the identity: the file lies on a local file system whose times the
// kernel keeps, it is readable by everyone (so the load's own permission
// cannot differ from the read's), and both times lay further back than
// kTrustMarginMs when it was read. A file written just before its read may
// be rewritten within the same clock tick, leaving size and times as they
// were; such a file is read afresh on every load until it has been left
// alone for that long.
#pragma once

#include <cstddef>

namespace concordel::detail {

constexpr int kTrustMarginMs = 2000;

// For tests: the margin in use (kTrustMarginMs unless changed), and how many
// times this thread has opened a rules file to read it.
int& RulesFileTrustMarginMs();
size_t RulesFileReads();

}  // namespace concordel::detail

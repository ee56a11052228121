// Opening files that callers or other programs may replace: only a regular
// file is opened, so a FIFO, a device or a directory in its place gives the
// caller's "cannot open" result instead of blocking in open() or read().
#pragma once

namespace kestrin {

// Opens path read-only (close-on-exec). The open itself does not wait for a
// writer (O_NONBLOCK), and the descriptor is returned in blocking mode once
// fstat() shows a regular file. -1 otherwise, with errno set (EINVAL for a
// file that is not regular).
int OpenRegularFile(const char* path);

}  // namespace kestrin

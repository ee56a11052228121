// Term-pair files: one pair per line, left TAB right.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace double_array_trie {

// Each side of a pair is cut to this many bytes.
inline constexpr std::size_t kTermSideBytes = 2047;

// Calls pair(left, right) for every line of file that holds a TAB, split at
// the first TAB. Lines may be of any length and end with LF or CR LF; the
// line end belongs to neither side, a NUL ends the line's text. Memory use
// stays bounded whatever the line lengths.
void read_term_pairs(std::FILE* file,
                     const std::function<void(std::string_view, std::string_view)>& pair);

}  // namespace double_array_trie

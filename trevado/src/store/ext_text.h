// ext.txt: the extra strings of a dictionary, one "<value> <string>" per line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace double_array_trie {

using ExtraStrings = std::unordered_map<int32_t, std::vector<std::string>>;

// Lines are read in pieces of at most 1,022 characters (CR LF counting as
// one line feed); each piece is handled as a line: a trailing line feed is
// removed, the text up to the first space is the value (read as atoi does)
// and the rest the string. A piece without a space is ignored; a NUL ends
// the piece's text.
void parse_ext_text(std::string_view content,
                    const std::function<void(int32_t, std::string_view)>& attach);

// Reads path and attaches its strings. False when it cannot be opened.
bool read_ext_text_file(const std::string& path, ExtraStrings& strings);

// The file's bytes for strings: ascending value, each value's strings in
// the order they were attached, lines ending with CR LF.
std::string format_ext_text(const ExtraStrings& strings);

// Replaces path with the text through a temporary file and a rename, so the
// old file stays whole when writing fails. False when nothing was replaced.
bool replace_file_atomically(const std::string& path, std::string_view bytes);

// atoi: leading white space, an optional sign, then digits; saturates at the
// limits of int32_t instead of overflowing.
int32_t parse_atoi(std::string_view text);

}  // namespace double_array_trie

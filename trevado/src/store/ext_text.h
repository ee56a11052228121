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

// Lines of any length (CR LF reads as LF): a trailing line feed is removed,
// the text up to the first space is the value (read as atoi does) and the
// rest the string. A line without a space is ignored; a NUL ends the line's
// text.
void parse_ext_text(std::string_view content,
                    const std::function<void(int32_t, std::string_view)>& attach);

// Reads path and attaches its strings. False when it cannot be opened.
bool read_ext_text_file(const std::string& path, ExtraStrings& strings);

// The file's bytes for strings: ascending value, each value's strings in
// the order they were attached, lines ending with CR LF.
std::string format_ext_text(const ExtraStrings& strings);

// atoi: leading white space, an optional sign, then digits; saturates at the
// limits of int32_t instead of overflowing.
int32_t parse_atoi(std::string_view text);

}  // namespace double_array_trie

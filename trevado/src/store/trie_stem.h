// Trie numbers from file names: "7.trie" and "7.ext" belong to trie 7.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace double_array_trie {

// The stem of a file name: the name up to its last ".", or the whole name.
std::string_view file_stem(std::string_view name);

// Reads a stem as an unsigned 16-bit decimal number (digits only, at most
// 65,535) with an optional leading "+" or "-", "-" negating it modulo
// 65,536, and returns it as a signed 16-bit trie number. Nothing for any
// other stem.
std::optional<int16_t> parse_trie_stem(std::string_view stem);

}  // namespace double_array_trie

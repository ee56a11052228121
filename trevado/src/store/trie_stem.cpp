/*
 * Maps file names to trie numbers: file_stem drops the last extension, and parse_trie_stem reads
 * what is left as a decimal that wraps into int16_t.
 */
#include "store/trie_stem.h"

namespace double_array_trie {

std::string_view file_stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == name.npos ? name : name.substr(0, dot);
}

std::optional<int16_t> parse_trie_stem(std::string_view stem) {
  bool negative = false;
  if (!stem.empty() && (stem.front() == '+' || stem.front() == '-')) {
    negative = stem.front() == '-';
    stem.remove_prefix(1);
  }
  if (stem.empty()) return std::nullopt;
  uint32_t number = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(c - '0');
    if (number > 0xFFFF) return std::nullopt;
  }
  // "-1" gives 0x10000 - 1 = 0xFFFF, that is -1; "-0" gives 0x10000, which the cast wraps to 0.
  const auto bits = static_cast<uint16_t>(negative ? 0x10000 - number : number);
  return static_cast<int16_t>(bits);
}

}  // namespace double_array_trie

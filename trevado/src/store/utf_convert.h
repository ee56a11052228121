// UTF-8 <-> UTF-16 for the store. Invalid or incomplete sequences and unpaired
// surrogates are dropped; code points above U+FFFF become surrogate pairs.
#pragma once

#include <string>
#include <string_view>

namespace double_array_trie {

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace double_array_trie

/*
 * Converts whole strings between UTF-8 and UTF-16 with Boost.Locale's utf_to_utf, passing each
 * view as a begin/end pointer pair.
 */
#include "store/utf_convert.h"

#include <boost/locale/encoding_utf.hpp>

namespace double_array_trie {

using boost::locale::conv::utf_to_utf;

std::u16string utf8_to_utf16(std::string_view text) {
  return utf_to_utf<char16_t>(text.data(), text.data() + text.size());
}

std::string utf16_to_utf8(std::u16string_view text) {
  return utf_to_utf<char>(text.data(), text.data() + text.size());
}

}  // namespace double_array_trie

/*
 * Builds the per-unit table that CharClass and SymbolType read, once per process through a
 * function-local static.
 */
#include "rules/char_class.h"

#include <array>

namespace concordel::detail {

const uint8_t* BuildCharInfoTable() {
  // Filled from Vexilo once per process.
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> info{};
    for (int32_t ch = 0; ch < 65536; ++ch) {
      const int cls = GetCharType(ch) & 0x0F;
      const int symbol = GetSymbolType(ch) & 0x0F;
      // Each answer is masked to four bits, so the two never overlap within the byte.
      info[ch] = static_cast<uint8_t>(cls | (symbol << 4));
    }
    return info;
  }();
  return table.data();
}

}  // namespace concordel::detail

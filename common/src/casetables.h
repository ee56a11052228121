// Case maps for text: LowerCloseMap and UpperOpenMap with every punctuation
// unit mapped to itself, so brackets keep their shape. They let case mapping
// cost one lookup per unit. Derived from chartables.cpp at build time
// (tools/derive_casetables.cpp).
#pragma once

namespace kestrin {

extern const char16_t LowerCaseTable[65536];
extern const char16_t UpperCaseTable[65536];

}  // namespace kestrin

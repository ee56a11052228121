// The three 65,536-entry character tables shared by the text libraries.
// Indexed by one UTF-16 code unit; surrogates are looked up on their own.
#pragma once

namespace kestrin {

// Character class of each unit: 0 none (U+FFFF only), 1 CJK/Thai/kana (a word
// by itself), 2 letter and everything else, 3 punctuation, 4 space, 5 digit.
extern const char16_t CharTypeTable[65536];

// Simple lowercase of each unit; for an opening bracket or quote, its closing
// partner; other punctuation maps to itself.
extern const char16_t LowerCloseMap[65536];

// Simple uppercase of each unit; for a closing bracket or quote, its opening
// partner; other punctuation maps to itself.
extern const char16_t UpperOpenMap[65536];

}  // namespace kestrin

// The three 65,536-entry character tables shared by the text libraries.
// Indexed by one UTF-16 code unit; surrogates are looked up on their own.
#pragma once

#include "char_classes.h"

namespace kestrin {

// Character class of each unit (a CharClass, char_classes.h).
extern const char16_t CharTypeTable[65536];

// Simple lowercase of each unit; for an opening bracket or quote, its closing
// partner; other punctuation maps to itself.
extern const char16_t LowerCloseMap[65536];

// Simple uppercase of each unit; for a closing bracket or quote, its opening
// partner; other punctuation maps to itself.
extern const char16_t UpperOpenMap[65536];

}  // namespace kestrin

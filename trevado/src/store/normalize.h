// Normalisation and tokenisation of search input, shared by the searches and
// the import. Both use the character tables of the common library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "word_split.h"

namespace double_array_trie {

// Size of the token buffer of dict_tokenize, NUL included.
inline constexpr std::size_t kTokenBufferUnits = 4095;
using kestrin::kTokenSeparator;

// Lower-cases every unit of the NUL-terminated text in place, except U+FFFF
// and punctuation (so brackets keep their direction). -1 for null, else 0.
int dict_normalize(char16_t* text);

// The same on a string.
void normalize_units(std::u16string& text);

// UTF-8 -> UTF-16, dict_normalize, UTF-8 (invalid sequences dropped).
std::string normalize_utf8(std::string_view text);
// The same into out, whose capacity is reused, in one pass over the bytes
// without the UTF-16 (ASCII one table lookup a byte), giving the same bytes
// as the round trip. The one place where search and add input is converted.
void normalize_utf8(std::string_view text, std::string& out);
// The same written to out, which has room for
// normalized_capacity(text.size()) bytes; returns the bytes written.
std::size_t normalize_utf8(std::string_view text, char* out);
// Room for the normalisation of n bytes: a byte becomes at most three.
constexpr std::size_t normalized_capacity(std::size_t n) { return 3 * n; }

// The UTF-16 of normalize_utf8(text), up to its first NUL if any.
std::u16string normalize_to_units(std::string_view text);

// Splits the NUL-terminated text into lower-cased word tokens separated by
// U+FFFF; a token followed by white space ends with one space. out receives at
// most kTokenBufferUnits - 1 units and a NUL.
// REQUIRES: out holds kTokenBufferUnits units. Returns the separators written.
int dict_tokenize(const char16_t* text, char16_t* out);

// dict_tokenize of a string whose length need not be NUL-terminated; stops at
// an embedded NUL like the C form.
std::u16string tokenize(std::u16string_view text);
std::u16string tokenize(const std::u16string& text);

}  // namespace double_array_trie

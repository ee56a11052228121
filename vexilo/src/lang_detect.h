// Ranks the languages of a text by how many of its characters each one
// claims in the language data.
#pragma once

#include <cstdint>

#include "lang_data.h"

namespace kestrin::vexilo {

struct LangCount {
  int32_t lang_id;
  int32_t count;
};

// Counts the first max_chars characters of text (up to its NUL) and writes
// the best max_results {id, count} pairs: higher count first, then lower
// weight, then lower id. Returns how many were written; 0 when nothing is
// loaded. REQUIRES: text and results non-null, max_chars and max_results >= 1.
int DetectLanguages(const LangData& data, const char16_t* text, int max_chars,
                    LangCount* results, int max_results);

}  // namespace kestrin::vexilo

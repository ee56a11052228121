/*
 * Runs SplitWords on text, then rewrites every separator unit up to the returned length as a
 * space, returning that length unchanged.
 */
#include "text_filter.h"

#include "word_split.h"

namespace kestrin::vexilo {

std::size_t FilterText(const char16_t* text, char16_t* out, std::size_t capacity, int flags) {
  const SplitResult split = SplitWords(text, out, capacity, flags);
  for (std::size_t i = 0; i < split.length; ++i) {
    if (out[i] == kTokenSeparator) out[i] = u' ';
  }
  return split.length;
}

}  // namespace kestrin::vexilo

#include "text_view.h"

namespace concordel {

TextView::TextView(const char16_t* text, int bytes) {
  if (text == nullptr || bytes < 2) return;
  const int limit = bytes / 2;
  int n = 0;
  while (n < limit && text[n] != 0) ++n;
  text_ = text;
  n_ = n;
}

}  // namespace concordel

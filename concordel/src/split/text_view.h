// A caller's UTF-16 text bounded by both its byte count and its terminator.
//
// The align calls pass a NUL-terminated text together with its length in
// bytes, and the two may disagree. The text ends at whichever comes first:
// n = min(bytes / 2, index of the first U+0000). Every read goes through At,
// which yields U+0000 outside [0, n), so no read passes either bound.
#pragma once

#include <string>
#include <string_view>

namespace concordel {

class TextView {
 public:
  TextView() = default;
  // Looks at no more than bytes / 2 units of text (none when bytes < 1 or
  // text is null).
  TextView(const char16_t* text, int bytes);
  explicit TextView(std::u16string_view text)
      : text_(text.data()), n_(static_cast<int>(text.size())) {}

  // Number of readable units: the last index of the text is n - 1 and
  // position n stands for the terminator.
  int n() const { return n_; }
  const char16_t* data() const { return text_; }
  std::u16string_view view() const { return {text_, static_cast<size_t>(n_)}; }

  char16_t At(int pos) const {
    return (pos >= 0 && pos < n_) ? text_[pos] : char16_t(0);
  }

 private:
  const char16_t* text_ = nullptr;
  int n_ = 0;
};

// Copies text to out up to its first U+0000 or limit units, whichever comes
// first, and returns the count: TextView's bound and the copy in one pass
// over the text. out has room for limit units.
int CopyUpToNul(const char16_t* text, int limit, char16_t* out);

}  // namespace concordel

// Splits arbitrary UTF-16 text with the shipped rules: every segment and
// token must lie inside the text, in order, and nothing may read past the
// byte count or the terminator.
#include "split/paragraph_spliter.h"
#include "split/sent_spliter.h"
#include "utf.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

const std::u16string& RulesPath() {
  static const std::u16string path = kestrin::utf::Utf8ToUtf16String(
      KESTRIN_SOURCE_DIR "/concordel/data/word_info.cfg", kestrin::utf::Mode::kLenient);
  return path;
}

void CheckSegments(const concordel::SegmentList& segments, int n) {
  int previous_last = -1;
  for (const concordel::Segment& s : segments) {
    if (s.first < 0 || s.last > n || s.first <= previous_last) __builtin_trap();
    previous_last = s.last;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int lang_id = data[0] % 56;
  const int slack = data[1] % 4;  // byte count beyond, at or short of the text
  const size_t units = (size - 2) / 2;
  // Exactly the units plus a terminator on the heap, so overreads trip ASan.
  auto text = std::make_unique<char16_t[]>(units + 1);
  std::memcpy(text.get(), data + 2, units * 2);
  text[units] = 0;
  const int bytes = static_cast<int>(units * 2) + (slack == 0 ? 0 : slack == 1 ? 1000 : -slack);

  concordel::CRegexCache cache;
  concordel::CSentSpliter spliter(&cache, lang_id, RulesPath());
  concordel::SegmentList segments;
  if (spliter.Split(text.get(), bytes, segments)) {
    CheckSegments(segments, static_cast<int>(units));
    if (concordel::CTextScanner* scanner = spliter.Scanner()) {
      for (const concordel::Token& t : scanner->Tokens()) {
        if (t.first < 0 || t.first > static_cast<int>(units)) __builtin_trap();
        scanner->WordClass(t.first, t.last);
      }
    }
  }
  concordel::CParagraphSpliter paragraphs;
  if (paragraphs.Split(text.get(), bytes, segments)) CheckSegments(segments, static_cast<int>(units));
  return 0;
}

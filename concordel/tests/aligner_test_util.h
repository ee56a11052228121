// Builders of already split and scanned sides for tests of the search: a
// side is a list of segments, each a list of space-separated pieces; every
// piece becomes one scanner token, a word when it holds a letter, a digit or
// a CJK character.
#pragma once

#include <string>
#include <vector>

#include "align/segment_aligner.h"

namespace concordel::testing {

struct SideText {
  std::u16string text;
  SegmentList segments;
  TokenList tokens;

  CSegmentAligner::PresetSide Preset(int32_t langId = 2) const {
    return CSegmentAligner::PresetSide{text, langId, segments, tokens};
  }
};

// Segments separated by line feeds; pieces inside a segment by one space.
inline SideText MakeSide(const std::vector<std::vector<std::u16string>>& segments) {
  SideText side;
  for (const auto& pieces : segments) {
    if (!side.text.empty()) side.text += u'\n';
    const int first = static_cast<int>(side.text.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i) side.text += u' ';
      const int start = static_cast<int>(side.text.size());
      side.text += pieces[i];
      side.tokens.push_back({start, static_cast<int>(side.text.size()) - 1});
    }
    side.segments.push_back({first, static_cast<int>(side.text.size()) - 1});
  }
  return side;
}

// A segment of n words "w".
inline std::vector<std::u16string> Words(int n) { return std::vector<std::u16string>(n, u"w"); }

// One segment per entry of `words`, each of that many words.
inline SideText SideOfWords(const std::vector<int>& words) {
  std::vector<std::vector<std::u16string>> segments;
  for (int n : words) segments.push_back(Words(n));
  return MakeSide(segments);
}

// The pairs an alignment produced, as (source, target) texts.
using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

inline Pairs Zip(const std::vector<std::u16string>& src, const std::vector<std::u16string>& tgt) {
  Pairs pairs;
  for (size_t i = 0; i < src.size() && i < tgt.size(); ++i) pairs.emplace_back(src[i], tgt[i]);
  return pairs;
}

inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "\\u" + std::to_string(static_cast<int>(c));
    }
  }
  return out;
}

}  // namespace concordel::testing

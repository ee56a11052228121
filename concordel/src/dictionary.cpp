// The similarity half of CDictionary: number tokens only. The stores half
// is in term_stores.cpp.
#include "dictionary.h"

#include "number_tokens.h"

namespace concordel {

// Fetches the number tokens of each side's segment range and reports their counts through the
// optional out-pointers. Common tokens are counted only when both sides have some. JudgeMatches
// then turns the counts and the common tokens into the returned match figure.
int32_t CDictionary::MatchNumberTokens(const SegmentRange& src, const SegmentRange& tgt,
                                       int32_t* nSrc, int32_t* nTgt) {
  const std::vector<uint32_t>& s = tokens_.Range(kSource, src);
  const std::vector<uint32_t>& t = tokens_.Range(kTarget, tgt);
  int32_t ns = static_cast<int32_t>(s.size());
  int32_t nt = static_cast<int32_t>(t.size());
  if (nSrc) *nSrc = ns;
  if (nTgt) *nTgt = nt;
  int32_t matches = (ns == 0 || nt == 0) ? 0 : NumberTokenCache::CountCommon(s, t);
  return JudgeMatches(ns, nt, matches);
}

// Stops at the first segment of [first, last] that holds a token; a range with last below first
// gives false.
bool CDictionary::HasNumberTokens(Side side, const SegmentRange& range) {
  for (int32_t i = range.first; i <= range.last; ++i) {
    if (!tokens_.Segment(side, range, i).empty()) return true;
  }
  return false;
}

SimilarityResult CDictionary::Similarity(const SegmentRange& src, int32_t S,
                                         const SegmentRange& tgt, int32_t T) {
  SimilarityResult r;
  r.matches = MatchNumberTokens(src, tgt, &r.srcTokens, &r.tgtTokens);
  if (r.matches > 0) {
    // Twice the matches over the words of both sides: 3 matches with S = 10 and T = 12 give 6 /
    // 22, about 0.27; with no matches the result keeps its default similarity.
    r.similarity = static_cast<double>(2 * r.matches) / static_cast<double>(S + T);
  }
  return r;
}

}  // namespace concordel

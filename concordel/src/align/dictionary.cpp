// CDictionary: the similarity of two segments, from number tokens only, and
// the choice of the term store for a language pair (the stores themselves are
// term_stores.h's).
#include "align/dictionary.h"

#include <algorithm>

#include "align/number_tokens.h"
#include "align/term_stores.h"

namespace concordel {

// The counts go out through nSrc and nTgt before any early result, so callers get them even when
// the verdict is 0.
int32_t CDictionary::MatchNumberTokens(const SegmentRange& src, const SegmentRange& tgt,
                                       int32_t* nSrc, int32_t* nTgt) {
  const std::vector<uint32_t>& s = tokens_.Range(kSource, src);
  const std::vector<uint32_t>& t = tokens_.Range(kTarget, tgt);
  int32_t ns = static_cast<int32_t>(s.size());
  int32_t nt = static_cast<int32_t>(t.size());
  if (nSrc) *nSrc = ns;
  if (nTgt) *nTgt = nt;
  // A side without tokens skips the common count, but JudgeMatches still decides on 0 matches.
  int32_t matches = (ns == 0 || nt == 0) ? 0 : NumberTokenCache::CountCommon(s, t);
  return JudgeMatches(ns, nt, matches);
}

SimilarityResult CDictionary::Similarity(const SegmentRange& src, int32_t S,
                                         const SegmentRange& tgt, int32_t T) {
  SimilarityResult r;
  r.matches = MatchNumberTokens(src, tgt, &r.srcTokens, &r.tgtTokens);
  // Example: 2 matches with S = 10 and T = 6 gives 4 / 16 = 0.25; otherwise the similarity keeps
  // its default.
  if (r.matches > 0) {
    r.similarity = static_cast<double>(2 * r.matches) / static_cast<double>(S + T);
  }
  return r;
}

bool CDictionary::LoadPairDictionary() {
  const std::pair<int32_t, int32_t> key{0, 1};
  datrie_dict_t store = ImportTermStore(PairDictionaryPath(directory, key.first, key.second));
  if (store == nullptr) return false;
  // If the key is already registered, the earlier store stays and the new import is released, yet
  // the load still reports true.
  if (!stores.try_emplace(key, store).second) ReleaseTermStore(store);
  return true;
}

void CDictionary::SelectLanguagePair(int32_t a, int32_t b) {
  srcLangId = a;
  tgtLangId = b;
  if (a != -1 && b != -1 && a != b) {
    // The key is ordered low to high, so (1, 0) finds the store registered for (0, 1).
    auto it = stores.find({std::min(a, b), std::max(a, b)});
    pairFound = it != stores.end();
    // selectedStore is not cleared on a miss, so read it only while pairFound is true.
    if (pairFound) selectedStore = it->second;
  } else {
    pairFound = false;
  }
}

}  // namespace concordel

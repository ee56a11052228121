#include "dictionary.h"

#include <algorithm>

#include "number_tokens.h"
#include "utf.h"

namespace concordel {

namespace {
// Trie nodes a store may hold: 2^30 bytes.
constexpr int32_t kStoreSizeLimit = 1 << 30;
}  // namespace

std::string PairDictionaryPath(const std::u16string& dir, int32_t low, int32_t high) {
  return kestrin::utf::Utf16ToUtf8String(dir) + "/" + std::to_string(low) + "_" +
         std::to_string(high) + ".txt";
}

bool CDictionary::LoadPairDictionary() {
  const std::pair<int32_t, int32_t> key{0, 1};
  std::string path = PairDictionaryPath(directory, key.first, key.second);
  datrie_dict_t store = datrie_dict_create(kStoreSizeLimit, "");
  if (store == nullptr) return false;
  datrie_dict_load(store);  // an empty store directory may hold nothing: ignored
  if (datrie_dict_import(store, path.c_str()) < 0) {
    datrie_dict_delete(store);
    return false;
  }
  if (!stores.try_emplace(key, store).second) datrie_dict_delete(store);
  return true;
}

void CDictionary::SelectLanguagePair(int32_t a, int32_t b) {
  srcLangId = a;
  tgtLangId = b;
  if (a != -1 && b != -1 && a != b) {
    auto it = stores.find({std::min(a, b), std::max(a, b)});
    pairFound = it != stores.end();
    if (pairFound) selectedStore = it->second;
  } else {
    pairFound = false;
  }
}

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

SimilarityResult CDictionary::Similarity(const SegmentRange& src, int32_t S,
                                         const SegmentRange& tgt, int32_t T) {
  SimilarityResult r;
  r.matches = MatchNumberTokens(src, tgt, &r.srcTokens, &r.tgtTokens);
  if (r.matches > 0) {
    r.similarity = static_cast<double>(2 * r.matches) / static_cast<double>(S + T);
  }
  return r;
}

}  // namespace concordel

// CDictionary: the process-wide term dictionary state and the similarity of
// a candidate pair of segments.
//
// The term store is loaded and registered by LoadDictionary and looked up by
// SelectLanguagePair (term_stores.cpp), but the similarity never reads it: a
// candidate is scored by the number tokens its two sides share. Each aligner scores with
// its own copy, whose token cache lives and dies with that alignment.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "align/align_types.h"
#include "align/number_token_cache.h"
#include "align/number_tokens.h"
#include "align/term_stores.h"

namespace concordel {

class CDictionary {
 public:
  CDictionary() = default;

  // Imports "0_1.txt" of `directory` into a new store and registers it for
  // the pair (0, 1) unless a store is registered already. False when the
  // import fails; a store that is not registered is deleted.
  bool LoadPairDictionary();

  // Records the language pair of an alignment and looks its store up.
  void SelectLanguagePair(int32_t a, int32_t b);

  // REQUIRES for Similarity and MatchNumberTokens: every call on one object
  // passes the same two texts and segment lists (those of one alignment);
  // the number tokens are cached by segment index.
  //
  // The similarity of source segments src.first..src.last (S words) with
  // target segments tgt.first..tgt.last (T words): 2 x matches / (S + T)
  // when the sides share number tokens, else 0.0.
  SimilarityResult Similarity(const SegmentRange& src, int32_t S, const SegmentRange& tgt,
                              int32_t T);

  // The match verdict of the two sides' number tokens (see JudgeMatches),
  // with the token counts stored through nSrc and nTgt when given. A side
  // of several segments contributes all of their tokens in segment order.
  int32_t MatchNumberTokens(const SegmentRange& src, const SegmentRange& tgt,
                            int32_t* nSrc = nullptr, int32_t* nTgt = nullptr);

  // The sorted token ids of segment i of range's side (number_token_cache.h).
  const std::vector<uint32_t>& SegmentTokenIds(Side side, const SegmentRange& range, int32_t i) {
    return tokens_.Segment(side, range, i);
  }

  // The number tokens of one segment's text, and the partner count of two
  // token lists (number_tokens.h).
  static std::vector<std::u16string> ExtractNumberTokens(std::u16string_view text) {
    return concordel::ExtractNumberTokens(text);
  }
  static int32_t CountMatches(const std::vector<std::u16string>& source,
                              const std::vector<std::u16string>& target) {
    return concordel::CountMatches(source, target);
  }

  std::u16string directory;
  int32_t srcLangId = -1;
  int32_t tgtLangId = -1;
  bool loaded = false;
  bool pairFound = false;
  datrie_dict_t selectedStore = nullptr;
  std::map<std::pair<int32_t, int32_t>, datrie_dict_t> stores;

 private:
  NumberTokenCache tokens_;
};

}  // namespace concordel

// A literal version of the aligner's search, for tests only: every block
// keeps its whole candidate list (a multimap from score to candidate, equal
// scores in insertion order), the similarity is memoised per candidate range
// and computed from number-token strings with the greedy partner search.
// It is slow and memory-hungry on purpose; the real aligner must give the
// same blocks and the same pairs.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "align/align_types.h"
#include "align/number_tokens.h"
#include "vexilo.h"

namespace concordel::testing {

class LiteralAligner {
 public:
  // One side's inputs: the full text, a language id, the segment spans into that text and the
  // token spans used to count words.
  struct Input {
    std::u16string_view text;
    int32_t langId = 0;
    SegmentList segments;
    TokenList tokens;
  };

  // Both inputs are moved into side_[0] (source) and side_[1] (target); no work is done until
  // Align.
  LiteralAligner(Input src, Input tgt, bool paragraphMode)
      : paragraphMode_(paragraphMode) {
    side_[0].in = std::move(src);
    side_[1].in = std::move(tgt);
  }

  // Fills srcTexts and tgtTexts with one entry per aligned block, in the same order on both sides,
  // so index i of each vector forms a pair. Returns false if either side has no segment that holds
  // a word.
  bool Align(std::vector<std::u16string>& srcTexts, std::vector<std::u16string>& tgtTexts) {
    for (Side& s : side_)
      if (!Measure(s)) return false;
    srcTexts.clear();
    tgtTexts.clear();
    const int32_t ns = side_[0].count(), nt = side_[1].count();
    // A 1x1 or 2x2 document is paired segment by segment without searching; for 2x2, segment 0
    // pairs with 0 and segment 1 with 1.
    if ((ns == 1 && nt == 1) || (ns == 2 && nt == 2)) {
      for (int32_t i = 0; i < ns; ++i) {
        srcTexts.push_back(Join(0, i, i));
        tgtTexts.push_back(Join(1, i, i));
      }
      return true;
    }
    Solve();
    std::vector<int32_t> order = Order();
    if (order.empty()) return false;
    for (size_t i = 0; i < order.size(); ++i) {
      // With anchors, the first segment of each side is put before the first block's text and the
      // last segment after the last block's text, because Solve kept them out of the tree.
      const bool first = anchors_ && i == 0, last = anchors_ && i + 1 == order.size();
      for (int side = 0; side < 2; ++side) {
        std::vector<std::u16string>& out = side == 0 ? srcTexts : tgtTexts;
        const AlignBlock& b = blocks_[order[i]];
        const int32_t f = side == 0 ? b.srcFirst : b.tgtFirst;
        const int32_t l = side == 0 ? b.srcLast : b.tgtLast;
        const int32_t c = side == 0 ? b.chosenSrc : b.chosenTgt;
        const int32_t k = side == 0 ? b.chosenSrcCount : b.chosenTgtCount;
        if (first) out.push_back(Join(side, 0, 0));
        // A block with a chosen range outputs that range; a chosen count of 0 outputs an empty
        // string; otherwise the whole block range is output.
        if (c != -1 && k >= 1)
          out.push_back(Join(side, c, c + k - 1));
        else if (k == 0)
          out.push_back(u"");
        else
          out.push_back(Join(side, f, l));
        if (last) out.push_back(Join(side, side_[side].count() - 1, side_[side].count() - 1));
      }
    }
    return true;
  }

  const std::vector<AlignBlock>& blocks() const { return blocks_; }
  size_t largestList() const { return largestList_; }

 private:
  // spans keeps only the input segments that hold at least one word, and words[i] gives span i's
  // word count and the total words before it.
  struct Side {
    Input in;
    SegmentList spans;
    std::vector<SegmentWords> words;
    int32_t total = 0;
    std::map<int32_t, std::vector<std::u16string>> tokenCache;
    int32_t count() const { return static_cast<int32_t>(spans.size()); }
  };
  using List = std::multimap<double, AlignCandidate>;

  // A token counts as a word if any of its characters has char type 1, 2 or 5; positions outside
  // the text are read as character 0.
  static bool IsWord(std::u16string_view text, const Token& t) {
    for (int p = t.first; p <= t.last; ++p) {
      char16_t ch = (p >= 0 && static_cast<size_t>(p) < text.size()) ? text[p] : 0;
      int c = GetCharType(ch);
      if (c == 1 || c == 2 || c == 5) return true;
    }
    return false;
  }

  // Segments with no word tokens are dropped, so later indices refer to spans, not to the input
  // segments. Example: word counts 3, 0, 2 give spans 0 and 2 with words {3,0} and {2,3}, and
  // total 5.
  bool Measure(Side& s) {
    if (s.in.segments.empty()) return false;
    for (const Segment& span : s.in.segments) {
      int32_t n = 0;
      for (const Token& t : s.in.tokens)
        if (t.first >= span.first && t.last <= span.last && IsWord(s.in.text, t)) ++n;
      if (n == 0) continue;
      s.spans.push_back(span);
      s.words.push_back({n, s.total});
      s.total += n;
    }
    return s.total > 0;
  }

  std::u16string Text(int side, int32_t i) const {
    return std::u16string(SegmentText(side_[side].in.text, side_[side].spans, i));
  }

  // An empty or out-of-range span gives an empty string. Segments are joined with a space, except
  // for language id 1, where they are joined with nothing.
  std::u16string Join(int side, int32_t from, int32_t to) const {
    std::u16string out;
    if (from < 0 || to < from || to > side_[side].count() - 1) return out;
    for (int32_t i = from; i <= to; ++i) {
      out += Text(side, i);
      if (i != to && side_[side].in.langId != 1) out += u' ';
    }
    return out;
  }

  int32_t Words(int side, int32_t a, int32_t b) const {
    int32_t n = 0;
    for (int32_t i = a; i <= b; ++i) n += side_[side].words[i].words;
    return n;
  }

  // Number tokens are extracted once for each segment and kept in tokenCache.
  const std::vector<std::u16string>& Tokens(int side, int32_t i) {
    auto it = side_[side].tokenCache.find(i);
    if (it == side_[side].tokenCache.end())
      it = side_[side].tokenCache.emplace(i, ExtractNumberTokens(Text(side, i))).first;
    return it->second;
  }

  // The memo key is only the four bounds, since S and T follow from them. matches is -1 when
  // exactly one side has no tokens, when nothing matches, or when more than one source token is
  // unmatched. Example: 2 matches with S=3 and T=5 words gives 2*2/8 = 0.5.
  SimilarityResult Similarity(int32_t s0, int32_t s1, int32_t t0, int32_t t1, int32_t S,
                              int32_t T) {
    auto key = std::make_tuple(s0, s1, t0, t1);
    auto hit = memo_.find(key);
    if (hit != memo_.end()) return hit->second;
    std::vector<std::u16string> src, tgt;
    for (int32_t i = s0; i <= s1; ++i) {
      const auto& t = Tokens(0, i);
      src.insert(src.end(), t.begin(), t.end());
    }
    for (int32_t i = t0; i <= t1; ++i) {
      const auto& t = Tokens(1, i);
      tgt.insert(tgt.end(), t.begin(), t.end());
    }
    SimilarityResult r;
    r.srcTokens = static_cast<int32_t>(src.size());
    r.tgtTokens = static_cast<int32_t>(tgt.size());
    if (src.empty()) {
      r.matches = tgt.empty() ? 0 : -1;
    } else if (tgt.empty()) {
      r.matches = -1;
    } else {
      r.matches = CountMatches(src, tgt);
      if (r.matches == 0 || std::abs(r.srcTokens - r.matches) > 1) r.matches = -1;
    }
    r.similarity = r.matches > 0 ? static_cast<double>(2 * r.matches) / static_cast<double>(S + T)
                                 : 0.0;
    memo_[key] = r;
    return r;
  }

  // Returns -1 for a range outside the block or a range with several segments on both sides.
  // Otherwise returns 1/similarity plus cost and fills c.
  double Score(int32_t s0, int32_t s1, int32_t t0, int32_t t1, const AlignBlock& b,
               AlignCandidate& c) {
    if (!(b.srcFirst <= s0 && s0 <= s1 && s1 <= b.srcLast && b.tgtFirst <= t0 && t0 <= t1 &&
          t1 <= b.tgtLast && (s0 == s1 || t0 == t1)))
      return -1.0;
    const int32_t A = b.srcWords, B = b.tgtWords;
    const int32_t S = Words(0, s0, s1), T = Words(1, t0, t1);
    const int32_t Sb = side_[0].words[s0].wordsBefore - side_[0].words[b.srcFirst].wordsBefore;
    const int32_t Tb = side_[1].words[t0].wordsBefore - side_[1].words[b.tgtFirst].wordsBefore;
    const int32_t Sa = A - Sb - S, Ta = B - Tb - T;
    const double r = static_cast<double>(A) / static_cast<double>(B);
    // Integer divisions. Example: A=10, B=8, S=3, T=2 gives (8/2 + 10/3)*0.5 = (4+3)*0.5 = 3.5.
    const double w = static_cast<double>((B / T) + (A / S)) * 0.5;
    const double dBefore = (Tb != 0 ? static_cast<double>(Sb) / Tb : 0.0) - r;
    const double dAfter = (Ta != 0 ? static_cast<double>(Sa) / Ta : 0.0) - r;
    const double dSelf = static_cast<double>(S) / T - r;
    // The cost grows as the word ratios before, after and inside the candidate move away from the
    // block's ratio A/B. Candidates whose cost is over 100 are rejected.
    const double cost = dAfter * dAfter * w + dBefore * dBefore * w + dSelf * dSelf;
    if (cost > 100.0) return -1.0;
    c = AlignCandidate{cost, s0, s1 - s0 + 1, t0, t1 - t0 + 1, Sb, Tb, S, T, Sa, Ta, A, B, 0.0, {}};
    c.details = Similarity(s0, s1, t0, t1, S, T);
    c.similarity = c.details.similarity;
    double sim = c.similarity;
    // A similarity of zero is clamped to 1e-8, so its score is near 1e8 and it sorts after every
    // candidate whose numbers match.
    if (-1e-8 < sim && sim < 1e-8) sim = 1e-8;
    return 1.0 / sim + cost;
  }

  // Lists only one-to-one candidates. The multimap sorts them by ascending score, and equal scores
  // keep source-major, then target, insertion order.
  void ScoreBlock(int32_t i) {
    List list;
    const AlignBlock b = blocks_[i];
    for (int32_t s = b.srcFirst; s <= b.srcLast; ++s)
      for (int32_t t = b.tgtFirst; t <= b.tgtLast; ++t) {
        AlignCandidate c;
        double score = Score(s, s, t, t, b, c);
        if (score > 0) list.emplace(score, c);
      }
    lists_[i] = list;
    if (list.size() > largestList_) largestList_ = list.size();
  }

  // A slot counts as unused only when both of its ranges and both chosen indices are negative.
  static bool Free(const AlignBlock& b) {
    return b.srcFirst < 0 && b.srcLast < 0 && b.chosenSrc < 0 && b.tgtFirst < 0 &&
           b.tgtLast < 0 && b.chosenTgt < 0;
  }

  void Child(int32_t parent, int32_t sf, int32_t sl, int32_t sw, int32_t tf, int32_t tl,
             int32_t tw, bool left) {
    AlignBlock c;
    // Only one side can be emptied: an empty source range becomes -1/-1, and if that happens the
    // target range is left as it is.
    if (sf > sl) {
      sf = sl = -1;
    } else if (tf > tl) {
      tf = tl = -1;
    }
    c.srcFirst = sf;
    c.srcLast = sl;
    c.srcWords = sw;
    c.tgtFirst = tf;
    c.tgtLast = tl;
    c.tgtWords = tw;
    // A side with no words gets a chosen count of 0, so Align outputs an empty string for it.
    if (sw != 0 && tw == 0) c.chosenTgtCount = 0;
    if (sw == 0 && tw != 0) c.chosenSrcCount = 0;
    // The lowest free slot is taken. Slots fill from 0 upward, so the child's index is larger than
    // the parent's, and Solve's forward loop reaches it later.
    int32_t at = -1;
    for (size_t j = 0; j < blocks_.size(); ++j)
      if (Free(blocks_[j])) {
        at = static_cast<int32_t>(j);
        break;
      }
    ASSERT_GE(at, 0);
    c.parent = parent;
    blocks_[at] = c;
    (left ? blocks_[parent].left : blocks_[parent].right) = at;
  }

  void Solve() {
    const int32_t ns = side_[0].count(), nt = side_[1].count();
    // Anchors are used only outside paragraph mode with at least three segments per side. The root
    // then covers segments 1..n-2, and the words of the first and last segments are subtracted.
    anchors_ = !paragraphMode_ && ns >= 3 && nt >= 3;
    AlignBlock first;
    if (anchors_) {
      first = AlignBlock{1, ns - 2, side_[0].total - side_[0].words[0].words -
                                        side_[0].words[ns - 1].words,
                         -1, -1, 1, nt - 2,
                         side_[1].total - side_[1].words[0].words - side_[1].words[nt - 1].words,
                         -1, -1, 0, -1, -1, 0};
    } else {
      first = AlignBlock{0, ns - 1, side_[0].total, -1, -1, 0, nt - 1, side_[1].total,
                         -1, -1, 0, -1, -1, 0};
    }
    // ns+nt slots are allocated for the tree; Child stops with an assertion if no free slot is
    // left.
    blocks_.assign(static_cast<size_t>(ns + nt), AlignBlock{});
    blocks_[0] = first;
    ScoreBlock(0);
    for (int32_t i = 0; i < ns + nt; ++i) {
      AlignBlock b = blocks_[i];
      if (Free(b)) continue;
      const int32_t sn = b.srcFirst < 0 ? 0 : b.srcLast - b.srcFirst + 1;
      const int32_t tn = b.tgtFirst < 0 ? 0 : b.tgtLast - b.tgtFirst + 1;
      // A block whose one side has neither segments nor words is left without a chosen pair.
      if ((sn == 0 && b.srcWords == 0 && tn > 0 && b.tgtWords > 0) ||
          (tn == 0 && b.tgtWords == 0 && sn > 0 && b.srcWords > 0))
        continue;
      if (sn == 1 && tn == 1) {
        blocks_[i].chosenSrc = b.srcFirst;
        blocks_[i].chosenSrcCount = 1;
        blocks_[i].chosenTgt = b.tgtFirst;
        blocks_[i].chosenTgtCount = 1;
        continue;
      }
      // In a 2x2 block the first segments are paired and the last two become a right child, which
      // the 1x1 case then pairs.
      if (sn == 2 && tn == 2) {
        blocks_[i].chosenSrc = b.srcFirst;
        blocks_[i].chosenSrcCount = 1;
        blocks_[i].chosenTgt = b.tgtFirst;
        blocks_[i].chosenTgtCount = 1;
        Child(i, b.srcLast, b.srcLast, side_[0].words[b.srcLast].words, b.tgtLast, b.tgtLast,
              side_[1].words[b.tgtLast].words, false);
        continue;
      }
      int32_t cs = -1, csn = -1, ct = -1, ctn = -1;
      // With one side fixed to a single segment, every contiguous range of the other side is
      // scored, shortest first. The strict < keeps the first range found among equal scores.
      if ((sn == 1 && tn > 1) || (sn > 1 && tn == 1)) {
        const bool fixedSrc = sn == 1;
        const int32_t f = fixedSrc ? b.srcFirst : b.tgtFirst;
        const int32_t m0 = fixedSrc ? b.tgtFirst : b.srcFirst;
        const int32_t m1 = fixedSrc ? b.tgtLast : b.srcLast;
        List list;
        double chosenScore = 0;
        for (int32_t k = 0; k <= m1 - m0; ++k)
          for (int32_t j = m0; j + k <= m1; ++j) {
            AlignCandidate c;
            double score = fixedSrc ? Score(f, f, j, j + k, b, c) : Score(j, j + k, f, f, b, c);
            if (score > 0) {
              list.emplace(score, c);
              if (cs == -1 || score < chosenScore) {
                chosenScore = score;
                cs = c.srcFirst;
                csn = c.srcCount;
                ct = c.tgtFirst;
                ctn = c.tgtCount;
              }
            }
          }
        if (!list.empty()) lists_[i] = list;
        if (list.size() > largestList_) largestList_ = list.size();
      } else if (sn > 1 && tn > 1) {
        // The lowest-scored one-to-one candidate whose start lies inside the block is taken.
        if (!lists_.count(i)) ScoreBlock(i);
        for (const auto& [score, c] : lists_[i]) {
          if (c.srcFirst >= b.srcFirst && c.srcFirst <= b.srcLast && c.tgtFirst >= b.tgtFirst &&
              c.tgtFirst <= b.tgtLast) {
            cs = c.srcFirst;
            csn = 1;
            ct = c.tgtFirst;
            ctn = 1;
            break;
          }
        }
      }
      if (cs == -1 && ct == -1) continue;
      AlignBlock& r = blocks_[i];
      r.chosenSrc = cs;
      r.chosenSrcCount = csn;
      r.chosenTgt = ct;
      r.chosenTgtCount = ctn;
      r.index = i;
      // The candidate chosen above is looked up again in lists_[i] for its before/after word
      // counts. It must be present, which the assertion checks.
      const AlignCandidate* found = nullptr;
      for (const auto& [score, c] : lists_[i])
        if (c.srcFirst == cs && c.srcCount == csn && c.tgtFirst == ct && c.tgtCount == ctn) {
          found = &c;
          break;
        }
      ASSERT_NE(found, nullptr);
      const AlignCandidate c = *found;
      // The rest on the left or right becomes a child only if either side has words there.
      if (c.srcBefore != 0 || c.tgtBefore != 0)
        Child(i, b.srcFirst, cs - 1, c.srcBefore, b.tgtFirst, ct - 1, c.tgtBefore, true);
      if (c.srcAfter != 0 || c.tgtAfter != 0)
        Child(i, cs + csn, b.srcLast, c.srcAfter, ct + ctn, b.tgtLast, c.tgtAfter, false);
    }
  }

  // In-order traversal from root slot 0, giving the blocks in document order.
  std::vector<int32_t> Order() const {
    std::vector<int32_t> order, stack;
    const int32_t n = static_cast<int32_t>(blocks_.size());
    int32_t cur = n > 0 ? 0 : -1;
    while (cur != -1 || !stack.empty()) {
      while (cur != -1 && cur < n) {
        stack.push_back(cur);
        cur = blocks_[cur].left;
      }
      cur = stack.back();
      stack.pop_back();
      order.push_back(cur);
      cur = blocks_[cur].right;
    }
    return order;
  }

  Side side_[2];
  bool paragraphMode_;
  bool anchors_ = false;
  std::vector<AlignBlock> blocks_;
  // Candidate lists by block index; largestList_ records the largest size seen in any list.
  std::map<int32_t, List> lists_;
  std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, SimilarityResult> memo_;
  size_t largestList_ = 0;
};

}  // namespace concordel::testing

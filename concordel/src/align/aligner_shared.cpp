// The part of the search that looks only at candidates sharing a number
// token, and the joined runs that share none.
//
// Every candidate that shares no number token scores 1 / the smallest
// similarity plus its cost, far above any candidate that does share one, so
// a block's best candidate is a sharing one whenever one passes the
// threshold. Those are few and can be found from where the tokens are (the
// targets holding each token id) without costing the rest of the block.
//
// Where a token recurs they are not few: equal lines that all hold "7"
// share it pairwise. But no candidate of a source row scores below the
// row's floor, its score at cost 0 with as many matches as it has tokens
// and the fewest words of a target holding one of them; that floor does
// not depend on the block, and rows come after the best so far, so a row
// whose floor is not below the best score cannot win and a min-tree of the
// floors finds the next row that can. In a text against itself the best
// one costs 0 and meets its floor, and the rest of the block is skipped.
//
// A joined candidate (one segment against a run of the other side) has its
// cost fixed by the run's words alone: the segments before and after it are
// all of one side, so both surrounding ratios are -r whatever the run. That
// cost never rises as the run grows, so among runs that share no token the
// longest scores lowest, and the first run the enumeration meets among those
// that tie with it is found by bisection instead of by scoring every run.
#include <algorithm>
#include <limits>

#include "align/candidate_cost.h"
#include "align/segment_aligner.h"

namespace concordel {

namespace {

// A bound below the score of any candidate sharing at most maxMatches
// tokens with `words` words on its two sides: 1 / similarity is at least
// words / (2 x maxMatches), less a margin for rounding, and the cost adds
// nothing negative.
double ScoreBound(int64_t words, int32_t maxMatches) {
  const double bound = static_cast<double>(words) / (2.0 * maxMatches);
  return std::min(bound, kUnsharedScore) * (1.0 - 1e-9);
}

double SharedScore(int32_t matches, int32_t S, int32_t T, double cost) {
  return CandidateScore(static_cast<double>(2 * matches) / static_cast<double>(S + T), cost);
}

// The score of a candidate with at most maxMatches matches and at least
// `words` words on its two sides, had it cost nothing: no lower bound on
// its score can be closer. The same operations as SharedScore's, each
// rounded monotonically, and the cost adds nothing negative, so a candidate
// never scores below it and one of cost 0 scores exactly it.
double ShareFloor(int64_t words, int32_t maxMatches) {
  return CandidateScore(static_cast<double>(2 * maxMatches) / static_cast<double>(words), 0.0);
}

int64_t Where(int32_t major, int32_t minor) {
  return (static_cast<int64_t>(major) << 32) | static_cast<uint32_t>(minor);
}

}  // namespace

const std::vector<uint32_t>& CSegmentAligner::Tokens(Side side, int32_t i) {
  return dict_.SegmentTokenIds(side, Range(side, i, i), i);
}

void CSegmentAligner::BuildTokenIndex() {
  if (index_.built) return;
  index_.built = true;
  uint32_t ids = 0;
  for (Side side : {kSource, kTarget}) {
    for (int32_t i = 0; i < sides_[side].count; ++i) {
      const std::vector<uint32_t>& tokens = Tokens(side, i);
      if (tokens.empty()) continue;
      index_.holders[side].push_back(i);
      ids = std::max(ids, tokens.back() + 1);
    }
  }
  index_.targetsOf.resize(ids);
  for (int32_t t : index_.holders[kTarget]) {
    const std::vector<uint32_t>& tokens = Tokens(kTarget, t);
    for (size_t a = 0; a < tokens.size(); ++a) {
      if (a == 0 || tokens[a] != tokens[a - 1]) index_.targetsOf[tokens[a]].push_back(t);
    }
  }
  const std::vector<SegmentWords>& tw = sides_[kTarget].words;
  std::vector<int32_t> level(tw.size());
  for (size_t t = 0; t < tw.size(); ++t) level[t] = tw[t].words;
  index_.maxWords.push_back(std::move(level));
  for (size_t span = 2; span <= tw.size(); span *= 2) {
    const std::vector<int32_t>& below = index_.maxWords.back();
    std::vector<int32_t> next(tw.size() - span + 1);
    for (size_t t = 0; t < next.size(); ++t) next[t] = std::max(below[t], below[t + span / 2]);
    index_.maxWords.push_back(std::move(next));
  }
  index_.seen.assign(tw.size(), 0);

  // A source row shares a token with a target only through one of its ids,
  // so its candidates have at least the fewest words of a target holding
  // one of them, and at most as many matches as it has tokens.
  constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
  index_.fewestWords.assign(ids, kNone);
  for (int32_t t : index_.holders[kTarget]) {
    for (uint32_t id : Tokens(kTarget, t)) {
      index_.fewestWords[id] = std::min(index_.fewestWords[id], tw[static_cast<size_t>(t)].words);
    }
  }
  const std::vector<int32_t>& rows = index_.holders[kSource];
  size_t leaves = 1;
  while (leaves < rows.size()) leaves *= 2;
  index_.rowLeaves = leaves;
  index_.rowFloor.assign(2 * leaves, std::numeric_limits<double>::infinity());
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<uint32_t>& tokens = Tokens(kSource, rows[r]);
    int32_t fewest = kNone;
    for (uint32_t id : tokens) fewest = std::min(fewest, index_.fewestWords[id]);
    if (fewest == kNone) continue;  // shares with no target
    const int32_t S = sides_[kSource].words[static_cast<size_t>(rows[r])].words;
    index_.rowFloor[leaves + r] =
        ShareFloor(int64_t{S} + fewest, static_cast<int32_t>(tokens.size()));
  }
  for (size_t i = leaves - 1; i >= 1; --i) {
    index_.rowFloor[i] = std::min(index_.rowFloor[2 * i], index_.rowFloor[2 * i + 1]);
  }
}

// The first position p in from .. to of the source holders whose row floor
// is below limit, or -1: a walk up the min-tree to the first subtree right
// of `from` that holds one, then down to its leftmost.
int32_t CSegmentAligner::NextSharingRow(int32_t from, int32_t to, double limit) const {
  if (from > to) return -1;
  const std::vector<double>& tree = index_.rowFloor;
  size_t i = index_.rowLeaves + static_cast<size_t>(from);
  while (!(tree[i] < limit)) {
    while (i & 1) i >>= 1;  // a right child: its parent's subtree is done
    if (i == 0) return -1;
    ++i;
  }
  while (i < index_.rowLeaves) {
    i *= 2;
    if (!(tree[i] < limit)) ++i;
  }
  const int32_t p = static_cast<int32_t>(i - index_.rowLeaves);
  return p <= to ? p : -1;
}

bool CSegmentAligner::AnyTokens(Side side, int32_t first, int32_t last) const {
  const std::vector<int32_t>& h = index_.holders[side];
  auto it = std::lower_bound(h.begin(), h.end(), first);
  return it != h.end() && *it <= last;
}

int32_t CSegmentAligner::MaxTargetWords(int32_t first, int32_t last) const {
  int k = 0;
  while ((int64_t{2} << k) <= last - first + 1) ++k;
  const std::vector<int32_t>& level = index_.maxWords[static_cast<size_t>(k)];
  return std::max(level[static_cast<size_t>(first)],
                  level[static_cast<size_t>(last - (int32_t{1} << k) + 1)]);
}

// The best one-to-one candidate of block that shares a number token, with
// `at` = (source, target); none when no such candidate passes the threshold.
CSegmentAligner::Leader CSegmentAligner::BestSharedPair(const AlignBlock& block) {
  Leader best;
  BuildTokenIndex();
  const int32_t first = block.tgtFirst, last = block.tgtLast;
  if (!AnyTokens(kSource, block.srcFirst, block.srcLast) || !AnyTokens(kTarget, first, last)) {
    return best;
  }
  const int32_t A = block.srcWords, B = block.tgtWords;
  const std::vector<SegmentWords>& sw = sides_[kSource].words;
  const std::vector<SegmentWords>& tw = sides_[kTarget].words;
  const int32_t srcBase = sw[block.srcFirst].wordsBefore;
  const int32_t tgtBase = tw[first].wordsBefore;
  const int32_t Tmax = std::max(1, MaxTargetWords(first, last));
  auto before = [&](int32_t t) { return tw[t].wordsBefore - tgtBase; };

  // Rows in ascending order, each after the best so far, so a row whose
  // floor does not lie below the best score cannot beat it: the min-tree
  // skips such rows without reading them.
  const std::vector<int32_t>& rows = index_.holders[kSource];
  const int32_t rowFirst = static_cast<int32_t>(
      std::lower_bound(rows.begin(), rows.end(), block.srcFirst) - rows.begin());
  const int32_t rowLast = static_cast<int32_t>(
      std::upper_bound(rows.begin(), rows.end(), block.srcLast) - rows.begin()) - 1;
  auto limit = [&] { return best.found ? best.score : std::numeric_limits<double>::infinity(); };
  for (int32_t p = NextSharingRow(rowFirst, rowLast, limit()); p >= 0;
       p = NextSharingRow(p + 1, rowLast, limit())) {
    const int32_t s = rows[static_cast<size_t>(p)];
    const std::vector<uint32_t>& ids = Tokens(kSource, s);
    const int32_t kS = static_cast<int32_t>(ids.size());
    const int32_t S = sw[s].words;
    const int32_t Sb = sw[s].wordsBefore - srcBase;
    const uint64_t mark = ++index_.row;
    auto visit = [&](int32_t t) {
      if (index_.seen[static_cast<size_t>(t)] == mark) return;
      index_.seen[static_cast<size_t>(t)] = mark;
      const int32_t T = tw[t].words;
      const double cost = CandidateCost(A, B, S, T, Sb, before(t));
      if (cost > threshold_) return;
      const std::vector<uint32_t>& tids = Tokens(kTarget, t);
      const int32_t kT = static_cast<int32_t>(tids.size());
      if (!best.Beaten(ShareFloor(int64_t{S} + T, std::min(kS, kT)), Where(s, t))) return;
      const int32_t matches = JudgeMatches(kS, kT, NumberTokenCache::CountCommon(ids, tids));
      if (matches <= 0) return;
      const double score = SharedScore(matches, S, T, cost);
      if (best.Beaten(score, Where(s, t))) best.Take(score, Where(s, t));
    };
    // Only the first, the last and the targets of the passing band can
    // stay within the threshold (candidate_cost.h).
    const TargetBand band = PassingBand(A, B, S, Sb, Tmax, first, last, threshold_, before);
    for (size_t a = 0; a < ids.size(); ++a) {
      if (a > 0 && ids[a] == ids[a - 1]) continue;
      const std::vector<int32_t>& holders = index_.targetsOf[ids[a]];
      if (std::binary_search(holders.begin(), holders.end(), first)) visit(first);
      for (auto t = std::lower_bound(holders.begin(), holders.end(), band.lo);
           t != holders.end() && *t <= band.hi; ++t) {
        visit(*t);
      }
      if (std::binary_search(holders.begin(), holders.end(), last)) visit(last);
    }
  }
  return best;
}

double CSegmentAligner::RunCost(const AlignBlock& block, bool fixedSource,
                                int32_t runWords) const {
  // The words before the candidate only reach the cost divided by the other
  // side's, which is 0 here (or they are 0 themselves): any count gives the
  // same bits.
  const int32_t A = block.srcWords, B = block.tgtWords;
  return fixedSource ? CandidateCost(A, B, A, runWords, 0, 0)
                     : CandidateCost(A, B, runWords, B, 0, 0);
}

// The best joined candidate of a block of one segment against several that
// shares a number token, with `at` = (extra segments, first segment); none
// when no such candidate passes the threshold.
CSegmentAligner::Leader CSegmentAligner::BestSharedRun(const AlignBlock& block,
                                                       bool fixedSource) {
  Leader best;
  BuildTokenIndex();
  const Side fixedSide = fixedSource ? kSource : kTarget;
  const Side runSide = fixedSource ? kTarget : kSource;
  const int32_t f = fixedSource ? block.srcFirst : block.tgtFirst;
  const int32_t m0 = fixedSource ? block.tgtFirst : block.srcFirst;
  const int32_t m1 = fixedSource ? block.tgtLast : block.srcLast;
  const std::vector<uint32_t> fixedIds = Tokens(fixedSide, f);
  const int32_t nF = static_cast<int32_t>(fixedIds.size());
  if (nF == 0) return best;
  // f's token ids with how many times f holds each.
  std::vector<uint32_t> kinds;
  std::vector<int32_t> quota;
  for (uint32_t id : fixedIds) {
    if (kinds.empty() || kinds.back() != id) {
      kinds.push_back(id);
      quota.push_back(0);
    }
    ++quota.back();
  }
  // The segments that can change a run's verdict: with a fixed source, the
  // targets holding one of its tokens (the others only add target tokens,
  // which may go unmatched); with a fixed target, every source segment
  // holding a token (each unmatched one counts against the run).
  std::vector<int32_t> changes;
  if (fixedSource) {
    for (uint32_t id : kinds) {
      const std::vector<int32_t>& h = index_.targetsOf[id];
      changes.insert(changes.end(), std::lower_bound(h.begin(), h.end(), m0),
                     std::upper_bound(h.begin(), h.end(), m1));
    }
    std::sort(changes.begin(), changes.end());
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  } else {
    const std::vector<int32_t>& h = index_.holders[kSource];
    changes.assign(std::lower_bound(h.begin(), h.end(), m0),
                   std::upper_bound(h.begin(), h.end(), m1));
  }
  if (changes.empty()) return best;

  const std::vector<SegmentWords>& rw = sides_[runSide].words;
  const int32_t fixedWords = sides_[fixedSide].words[f].words;
  auto runWords = [&](int32_t i, int32_t j) {
    return rw[j].wordsBefore + rw[j].words - rw[i].wordsBefore;
  };
  // With a fixed source a run stays valid as it grows, so a start whose run
  // to the end is not valid has none, nor has any later start.
  int32_t lastStart = m1;
  if (fixedSource) {
    std::vector<int32_t> taken(kinds.size(), 0);
    int32_t matches = 0;
    lastStart = m0 - 1;
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
      for (uint32_t id : Tokens(runSide, *c)) {
        const auto k = std::lower_bound(kinds.begin(), kinds.end(), id);
        if (k == kinds.end() || *k != id) continue;
        const size_t slot = static_cast<size_t>(k - kinds.begin());
        if (taken[slot]++ < quota[slot]) ++matches;
      }
      if (matches >= 1 && nF - matches <= 1) {
        lastStart = *c;
        break;
      }
    }
  }

  std::vector<int32_t> taken(kinds.size());
  for (int32_t i = m0; i <= lastStart; ++i) {
    if (best.found && ScoreBound(int64_t{fixedWords} + rw[i].words, nF) > best.score) continue;
    std::fill(taken.begin(), taken.end(), 0);
    int32_t matches = 0, tokens = 0;
    size_t c = static_cast<size_t>(std::lower_bound(changes.begin(), changes.end(), i) -
                                   changes.begin());
    int32_t j = i;
    bool done = false;
    while (!done) {
      // Runs i .. j' for j' from j to next - 1 share one verdict.
      const int32_t next = c < changes.size() ? changes[c] : m1 + 1;
      const bool valid =
          matches >= 1 && (fixedSource ? nF - matches <= 1 : tokens - matches <= 1);
      if (valid) {
        for (; j < next && !done; ++j) {
          const int32_t W = runWords(i, j);
          if (best.found && ScoreBound(int64_t{fixedWords} + W, nF) > best.score) {
            done = true;
            break;
          }
          const double cost = RunCost(block, fixedSource, W);
          if (cost > threshold_) continue;
          const double score = fixedSource ? SharedScore(matches, fixedWords, W, cost)
                                           : SharedScore(matches, W, fixedWords, cost);
          if (best.Beaten(score, Where(j - i, i))) best.Take(score, Where(j - i, i));
        }
      } else if (next <= m1 && best.found &&
                 ScoreBound(int64_t{fixedWords} + runWords(i, next), nF) > best.score) {
        done = true;
      }
      if (done || next > m1) break;
      j = next;
      for (uint32_t id : Tokens(runSide, next)) {
        ++tokens;
        const auto k = std::lower_bound(kinds.begin(), kinds.end(), id);
        if (k == kinds.end() || *k != id) continue;
        const size_t slot = static_cast<size_t>(k - kinds.begin());
        if (taken[slot]++ < quota[slot]) ++matches;
      }
      ++c;
      if (!fixedSource && tokens - matches > 1) break;  // never valid again
    }
  }
  return best;
}

// The best joined candidate of the same kind of block among runs that
// share no number token, assuming every passing run is such a run. Its
// score falls as the run's words grow, so the lowest is that of the whole
// run; the enumeration meets first the shortest run, and of those the
// leftmost, that reaches the fewest words still scoring as low.
CSegmentAligner::Leader CSegmentAligner::BestUnsharedRun(const AlignBlock& block,
                                                         bool fixedSource) {
  Leader best;
  const Side runSide = fixedSource ? kTarget : kSource;
  const int32_t m0 = fixedSource ? block.tgtFirst : block.srcFirst;
  const int32_t m1 = fixedSource ? block.tgtLast : block.srcLast;
  const std::vector<SegmentWords>& rw = sides_[runSide].words;
  auto runWords = [&](int32_t i, int32_t j) {
    return rw[j].wordsBefore + rw[j].words - rw[i].wordsBefore;
  };
  const int32_t whole = runWords(m0, m1);
  auto cost = [&](int32_t W) { return RunCost(block, fixedSource, W); };
  if (cost(whole) > threshold_) return best;
  const double lowest = kUnsharedScore + cost(whole);
  // Both hold from some word count on.
  auto ties = [&](int32_t W) { return cost(W) <= threshold_ && kUnsharedScore + cost(W) == lowest; };
  int32_t lo = 1, hi = whole;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (ties(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  const int32_t need = lo;
  // The longest run of n segments never holds fewer words than that of n - 1.
  auto reaches = [&](int32_t n) {
    for (int32_t i = m0; i + n - 1 <= m1; ++i) {
      if (runWords(i, i + n - 1) >= need) return i;
    }
    return -1;
  };
  int32_t nlo = 1, nhi = m1 - m0 + 1;
  while (nlo < nhi) {
    const int32_t mid = nlo + (nhi - nlo) / 2;
    if (reaches(mid) >= 0) {
      nhi = mid;
    } else {
      nlo = mid + 1;
    }
  }
  best.Take(lowest, Where(nlo - 1, reaches(nlo)));
  return best;
}

}  // namespace concordel

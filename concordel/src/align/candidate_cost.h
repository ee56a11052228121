// The cost of a candidate pair: how far the word-count ratios of the block
// before the candidate, after it and of the candidate itself stray from the
// ratio of the whole block. The terms are evaluated in a fixed order so that
// every caller gets the same bits.
#pragma once

#include <algorithm>
#include <cstdint>

namespace concordel {

// Similarities this close to zero count as "no shared number token".
constexpr double kMinSimilarity = 1e-8;
constexpr double kUnsharedScore = 1.0 / kMinSimilarity;

// A candidate's score: 1 / similarity, the similarity held off zero, plus
// its cost. The one formula for every search, so that shortcuts and the
// full scoring get the same bits.
inline double CandidateScore(double sim, double cost) {
  if (-kMinSimilarity < sim && sim < kMinSimilarity) sim = kMinSimilarity;
  return 1.0 / sim + cost;
}

// A, B: words of the block's source and target side; S, T: words of the
// candidate's sides; Sb, Tb: words of the block before the candidate.
// REQUIRES: A, B, S, T > 0.
inline double CandidateCost(int32_t A, int32_t B, int32_t S, int32_t T, int32_t Sb, int32_t Tb) {
  const int32_t Sa = A - Sb - S;
  const int32_t Ta = B - Tb - T;
  const double r = static_cast<double>(A) / static_cast<double>(B);
  // Integer divisions: a candidate that is small against its block weighs
  // the surrounding ratios more.
  const double w = static_cast<double>((B / T) + (A / S)) * 0.5;
  const double dBefore =
      (Tb != 0 ? static_cast<double>(Sb) / static_cast<double>(Tb) : 0.0) - r;
  const double dAfter =
      (Ta != 0 ? static_cast<double>(Sa) / static_cast<double>(Ta) : 0.0) - r;
  const double dSelf = static_cast<double>(S) / static_cast<double>(T) - r;
  const double after = dAfter * dAfter * w;
  const double before = dBefore * dBefore * w;
  const double self = dSelf * dSelf;
  return (after + before) + self;
}

// The interior targets of a block (first < t < last) that a one-to-one
// candidate of one source segment can reach within the threshold: every
// interior t outside [lo, hi] costs more than `threshold` (lo > hi when none
// can). The source segment has S words with Sb before it in a block of A x B
// words; no target of the block has more than Tmax words; before(t) gives
// the block's words before target t, for first <= t <= last.
//
// Why it holds: CandidateCost is at least its before term and at least its
// after term, each fl(fl(d * d) * w) with w >= the weight of the largest
// target, wmin. Inside the block both ratios move one way as t grows (the
// before ratio falls, the after ratio rises), so the targets whose term with
// wmin stays within the threshold form one run, found by bisection.
struct TargetBand {
  int32_t lo;
  int32_t hi;
};

template <typename WordsBefore>
TargetBand PassingBand(int32_t A, int32_t B, int32_t S, int32_t Sb, int32_t Tmax, int32_t first,
                       int32_t last, double threshold, WordsBefore before) {
  const double r = static_cast<double>(A) / static_cast<double>(B);
  const double wmin = static_cast<double>((B / Tmax) + (A / S)) * 0.5;
  const int32_t Sa = A - Sb - S;
  // The same expressions as CandidateCost's, for t strictly inside.
  auto dBefore = [&](int32_t t) {
    const int32_t Tb = before(t);
    return (Tb != 0 ? static_cast<double>(Sb) / static_cast<double>(Tb) : 0.0) - r;
  };
  auto dAfter = [&](int32_t t) {
    const int32_t Ta = B - before(t + 1);
    return (Ta != 0 ? static_cast<double>(Sa) / static_cast<double>(Ta) : 0.0) - r;
  };
  auto rejects = [&](double d) { return d * d * wmin > threshold; };
  // First t in [lo, hi] where pred holds (pred false then true), or hi + 1.
  auto firstTrue = [](int32_t lo, int32_t hi, auto pred) {
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (pred(mid)) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  };
  const int32_t lo = first + 1, hi = last - 1;
  if (lo > hi) return {lo, hi};
  auto beforeNear = [&](int32_t t) { const double d = dBefore(t); return d <= 0 || !rejects(d); };
  auto beforeFar = [&](int32_t t) { const double d = dBefore(t); return d < 0 && rejects(d); };
  auto afterNear = [&](int32_t t) { const double d = dAfter(t); return d >= 0 || !rejects(d); };
  auto afterFar = [&](int32_t t) { const double d = dAfter(t); return d > 0 && rejects(d); };
  const int32_t from = std::max(firstTrue(lo, hi, beforeNear), firstTrue(lo, hi, afterNear));
  const int32_t to = std::min(firstTrue(lo, hi, beforeFar), firstTrue(lo, hi, afterFar)) - 1;
  return {from, to};
}

}  // namespace concordel

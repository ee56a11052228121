// The cost of a candidate pair: how far the word-count ratios of the block
// before the candidate, after it and of the candidate itself stray from the
// ratio of the whole block. The terms are evaluated in a fixed order so that
// every caller gets the same bits.
#pragma once

#include <cstdint>

namespace concordel {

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

}  // namespace concordel

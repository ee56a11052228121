// How much one search of a rules pattern may spend, whichever engine runs it.
//
// The bound grows with the excerpt and has no cap: a search whose cost is a
// fixed amount a unit (every shipped pattern: up to some 140 of Xpressive's
// steps a unit) finishes on any excerpt the scanner can make, while one that
// backtracks for ages still ends, after about as long as the costliest
// search that finishes would take on the same excerpt. Excerpts are at most
// 2^30 units (the texts' byte lengths are 32-bit), so an n log n search of
// up to some 30 steps a unit per doubling finishes too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace concordel {

inline constexpr int64_t kSearchBaseSteps = 100'000;
inline constexpr int64_t kSearchStepsPerUnit = 1'000;

// Steps a search of an excerpt of units units may take.
constexpr int64_t SearchSteps(size_t units) {
  // Past any excerpt a text can hold; keeps the product far inside 64 bits.
  // 64 bits wide also where size_t is 32 (there every size is below it).
  constexpr uint64_t kMaxUnits = uint64_t{1} << 40;
  const uint64_t wide = units;
  return kSearchBaseSteps + kSearchStepsPerUnit * static_cast<int64_t>(wide < kMaxUnits ? wide : kMaxUnits);
}

}  // namespace concordel

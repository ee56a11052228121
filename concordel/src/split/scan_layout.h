// How the scanner cuts a chunk [S, E] into tokens, decided by the chunk's
// (contextCode, frontResult, rearResult) triple.
#pragma once

#include <array>

namespace concordel {

enum class ChunkLayout {
  kNone,                  // no token, no candidate
  kWhole,                 // [S, E]
  kFirstApart,            // S; [S+1, E]
  kLastApart,             // [S, E-1]; E
  kFirstAndLastApart,     // S; [S+1, E-1]; E
  kFirstTwoApart,         // S; S+1; [S+2, E]
  kLastTwoApart,          // [S, E-2]; E-1; E
  kFirstTwoAndLastApart,  // S; S+1; [S+2, E-1]; E
  kFirstAndLastTwoApart,  // S; [S+1, E-2]; E-1; E
  kFirstTwoAndLastTwoApart,  // S; S+1; [S+2, E-2]; E-1; E
};

struct LayoutChoice {
  ChunkLayout layout = ChunkLayout::kNone;
  bool suppress_rear_candidate = false;
};

namespace detail {
// Index of a triple in the dense lookup table: 32 codes x 2 fronts x 3 rears.
constexpr int TripleIndex(int code, int front, int rear) {
  return (code * 2 + (front == 4 ? 1 : 0)) * 3 + rear;
}
// Built from the layout table in scan_layout.cpp; read once per chunk.
extern const std::array<LayoutChoice, 32 * 2 * 3> kLayoutLookup;
}  // namespace detail

// context_code is a combination of 1, 2, 4, 8, 16; front_result 0 or 4;
// rear_result 0, 1 or 2. Triples outside the table give kNone.
inline LayoutChoice ChooseLayout(int context_code, int front_result, int rear_result) {
  if (context_code < 0 || context_code > 31) return {};
  if (front_result != 0 && front_result != 4) return {};
  if (rear_result < 0 || rear_result > 2) return {};
  return detail::kLayoutLookup[detail::TripleIndex(context_code, front_result, rear_result)];
}

}  // namespace concordel

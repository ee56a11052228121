// How the scanner cuts a chunk [S, E] into tokens, decided by the chunk's
// (contextCode, frontResult, rearResult) triple.
#pragma once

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

// context_code is a combination of 1, 2, 4, 8, 16; front_result 0 or 4;
// rear_result 0, 1 or 2. Triples outside the table give kNone.
LayoutChoice ChooseLayout(int context_code, int front_result, int rear_result);

}  // namespace concordel

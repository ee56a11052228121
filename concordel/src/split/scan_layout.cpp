/*
 * Builds, at compile time, the table that maps a chunk's (context code, front result, rear result)
 * triple to a token layout. kLayoutRows lists the triples that have a layout. BuildLookup writes
 * each row into the slot detail::TripleIndex gives it. Every other slot keeps the
 * value-initialised LayoutChoice: kNone, with no rear suppression.
 */
#include "split/scan_layout.h"

#include <array>

namespace concordel {
namespace {

// One entry as written in the source: a triple and the choice it maps to. suppress_rear_candidate
// is set only on rows whose rear result is 2, though not on every such row.
struct LayoutRow {
  int context_code;
  int front_result;
  int rear_result;
  ChunkLayout layout;
  bool suppress_rear_candidate;
};

using L = ChunkLayout;

// Every triple with a layout; no triple appears twice.
constexpr LayoutRow kLayoutRows[] = {
    {8, 0, 0, L::kFirstApart, false},   {0, 4, 0, L::kFirstApart, false},
    {2, 4, 0, L::kFirstApart, false},   {12, 0, 0, L::kFirstApart, false},
    {12, 0, 2, L::kFirstApart, false},  {4, 4, 2, L::kFirstApart, false},
    {4, 4, 0, L::kFirstApart, false},   {1, 4, 2, L::kFirstApart, false},
    {6, 4, 0, L::kFirstApart, false},   {6, 4, 2, L::kFirstApart, false},

    {16, 0, 0, L::kLastApart, false},   {0, 0, 1, L::kLastApart, false},
    {18, 0, 0, L::kLastApart, false},   {2, 0, 1, L::kLastApart, false},
    {4, 0, 1, L::kLastApart, false},    {6, 0, 1, L::kLastApart, false},

    {0, 4, 1, L::kFirstAndLastApart, false},  {1, 0, 0, L::kFirstAndLastApart, false},
    {6, 4, 1, L::kFirstAndLastApart, false},  {2, 4, 1, L::kFirstAndLastApart, false},
    {4, 4, 1, L::kFirstAndLastApart, false},  {8, 0, 1, L::kFirstAndLastApart, false},
    {16, 4, 0, L::kFirstAndLastApart, false}, {12, 0, 1, L::kFirstAndLastApart, false},
    {18, 4, 0, L::kFirstAndLastApart, false}, {24, 0, 0, L::kFirstAndLastApart, false},

    {8, 4, 0, L::kFirstTwoApart, false},  {12, 4, 0, L::kFirstTwoApart, false},
    {12, 4, 2, L::kFirstTwoApart, false},

    {16, 0, 1, L::kLastTwoApart, false},  {16, 0, 2, L::kLastTwoApart, true},
    {18, 0, 2, L::kLastTwoApart, true},   {18, 0, 1, L::kLastTwoApart, false},

    {1, 4, 0, L::kFirstTwoAndLastApart, false},  {8, 4, 1, L::kFirstTwoAndLastApart, false},
    {24, 4, 0, L::kFirstTwoAndLastApart, false}, {12, 4, 1, L::kFirstTwoAndLastApart, false},

    {1, 0, 2, L::kFirstAndLastTwoApart, true},   {1, 0, 1, L::kFirstAndLastTwoApart, false},
    {16, 4, 1, L::kFirstAndLastTwoApart, false}, {16, 4, 2, L::kFirstAndLastTwoApart, true},
    {18, 4, 1, L::kFirstAndLastTwoApart, false}, {18, 4, 2, L::kFirstAndLastTwoApart, true},
    {24, 0, 1, L::kFirstAndLastTwoApart, false}, {24, 0, 2, L::kFirstAndLastTwoApart, true},

    {1, 4, 1, L::kFirstTwoAndLastTwoApart, false},
    {24, 4, 2, L::kFirstTwoAndLastTwoApart, true},
    {24, 4, 1, L::kFirstTwoAndLastTwoApart, false},

    {0, 0, 0, L::kWhole, false},  {2, 0, 0, L::kWhole, false},  {4, 0, 0, L::kWhole, false},
    {4, 0, 2, L::kWhole, false},  {6, 0, 0, L::kWhole, false},  {6, 0, 2, L::kWhole, false},
};

// The size 32 * 2 * 3 covers the context codes 0 to 31 (the combinations of 1, 2, 4, 8 and 16),
// both front results and all three rear results. A later row for the same slot would silently
// overwrite an earlier one, so each triple must keep a single row.
constexpr std::array<LayoutChoice, 32 * 2 * 3> BuildLookup() {
  std::array<LayoutChoice, 32 * 2 * 3> table{};
  for (const LayoutRow& row : kLayoutRows) {
    table[detail::TripleIndex(row.context_code, row.front_result, row.rear_result)] =
        LayoutChoice{row.layout, row.suppress_rear_candidate};
  }
  return table;
}

}  // namespace

// Filled at compile time.
constinit const std::array<LayoutChoice, 32 * 2 * 3> detail::kLayoutLookup = BuildLookup();

}  // namespace concordel

// Consistency check of the in-memory block records, for tests.
#include <vector>

#include "datrie/da.h"

namespace datrie {

const char* da::block_lists_problem_for_testing() const {
  if (blocks_ == nullptr || links_ == nullptr) return nullptr;  // rebuilt on the next update()
  // Blocks hold 256 nodes each (the loop below counts nodes k << 8 up to (k + 1) << 8), so 1024
  // nodes give 4 blocks.
  const std::size_t nblocks = size_ >> 8;
  // Which list each block was met in; -1 left at the end means "block in no list".
  std::vector<int> seen(nblocks, -1);
  for (int list = 0; list < 3; ++list) {
    const int32_t head = heads_[list];
    // A head of 0 marks an empty list.
    if (head == 0) continue;
    int32_t k = head;
    std::size_t steps = 0;
    do {
      if (k < 0 || static_cast<std::size_t>(k) >= nblocks) return "list link outside the blocks";
      // Block 0 is never marked, so the full list can pass through it without counting as a
      // duplicate.
      if (k != 0) {
        if (seen[k] != -1) return "block in two lists or twice in one";
        seen[k] = list;
      }
      const int32_t next = blocks_[k].next;
      if (next < 0 || static_cast<std::size_t>(next) >= nblocks || blocks_[next].prev != k)
        return "prev and next disagree";
      k = next;
      // More steps than blocks plus one means a cycle that never returns to the head.
      if (++steps > nblocks + 1) return "list does not close";
      // The full list runs through block 0's record (see move_block).
    } while (k != head && !(list == full_list && k == 0));
  }
  for (std::size_t k = 1; k < nblocks; ++k) {
    const block& b = blocks_[k];
    int free = 0;
    for (std::size_t i = k << 8; i < (k + 1) << 8; ++i) free += array_[i].check < 0;
    if (b.free_count != free) return "free_count differs from the free nodes";
    if (free > 0 && array_[b.free_head].check >= 0) return "free_head is not free";
    switch (seen[k]) {
      case full_list:
        if (free != 0) return "block with free nodes in the full list";
        break;
      case closed_list:
        // A closed block needs a free node, and with two or more free nodes, nonzero trials.
        if (free == 0 || (free > 1 && b.trials == 0)) return "block in the closed list without reason";
        break;
      case open_list:
        // An open block needs at least two free nodes and zero trials.
        if (free < 2 || b.trials != 0) return "block in the open list without reason";
        break;
      default:
        return "block in no list";
    }
  }
  return nullptr;
}

}  // namespace datrie

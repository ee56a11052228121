/*
 * Checks a double-array node array read from a file before any trie operation uses it. A used node
 * keeps its parent index in check. A free node keeps its next and previous free nodes, negated, in
 * check and base, and they must lie in its 256-node block. check_node_array runs three checks in
 * order (parents and bases, chains to the root, free rings), and each check relies on the ranges
 * the checks before it proved. check_nodes_alone runs only the tests that need no other node.
 */
#include "datrie/node_check.h"

#include <cstdint>
#include <vector>

namespace datrie::detail {

namespace {

// A used node i is the value node of its parent when the parent's base is i.
bool is_value_node(const node* a, std::size_t i) {
  return a[a[i].check].base == static_cast<int32_t>(i);
}

const char* check_parents(const node* a, std::size_t n, std::vector<uint8_t>& has_child) {
  // This first pass bounds every parent, since the next pass's is_value_node(p) reads
  // a[a[p].check].
  for (std::size_t i = 1; i < n; ++i)
    if (a[i].check >= 0 && static_cast<std::size_t>(a[i].check) >= n) return "parent outside the array";
  for (std::size_t i = 1; i < n; ++i) {
    const int32_t p = a[i].check;
    if (p < 0) continue;
    if (p != 0 && (a[p].check < 0 || is_value_node(a, static_cast<std::size_t>(p))))
      return "parent is not an inner node";
    const int32_t b = a[p].base;
    // Children sit in the block of their parent's base: with base 512, node 700 passes (block 2)
    // and node 800 fails (block 3).
    if (b < 0 || (static_cast<std::size_t>(b) >> 8) != (i >> 8)) return "node outside its parent's block";
    if (b == static_cast<int32_t>(i)) continue;  // value node: base is the value
    has_child[p] = 1;
    if (a[i].base < 256 || static_cast<std::size_t>(a[i].base) >= n) return "base outside the array";
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (a[i].check < 0 || is_value_node(a, i) || has_child[i]) continue;
    // A childless inner node must have a value node at its base, and pass two already kept that
    // base inside the array.
    if (a[a[i].base].check != static_cast<int32_t>(i)) return "inner node without value or child";
  }
  return nullptr;
}

// Every parent chain must end at the root; `state` 1 = on the current walk,
// 2 = known to reach the root.
const char* check_reachable(const node* a, std::size_t n) {
  std::vector<uint8_t> state(n, 0);
  std::vector<std::size_t> path;
  state[0] = 2;
  for (std::size_t i = 1; i < n; ++i) {
    if (a[i].check < 0 || state[i] != 0) continue;
    path.clear();
    std::size_t j = i;
    // The walk stays on used nodes, because check_parents required every parent except the root to
    // be used.
    while (state[j] == 0) {
      state[j] = 1;
      path.push_back(j);
      j = static_cast<std::size_t>(a[j].check);
    }
    // Earlier walks leave only state 2, so state 1 means this walk met itself.
    if (state[j] == 1) return "cycle of parents";
    for (std::size_t k : path) state[k] = 2;
  }
  return nullptr;
}

const char* check_rings(const node* a, std::size_t n) {
  for (std::size_t first = 0; first < n; first += 256) {
    const std::size_t last = first + 256;
    std::size_t count = 0, start = 0;
    for (std::size_t e = first; e < last; ++e) {
      if (e == 0 || a[e].check >= 0) continue;
      // Negated in 64 bits, so that a check of INT32_MIN cannot overflow.
      const int64_t next = -static_cast<int64_t>(a[e].check);
      const int64_t prev = -static_cast<int64_t>(a[e].base);
      if (next < static_cast<int64_t>(first) || next >= static_cast<int64_t>(last) || next == 0 ||
          prev < static_cast<int64_t>(first) || prev >= static_cast<int64_t>(last) || prev == 0)
        return "free ring leaves its block";
      if (a[next].check >= 0 || a[prev].check >= 0 ||
          a[next].base != -static_cast<int32_t>(e) || a[prev].check != -static_cast<int32_t>(e))
        return "broken free ring";
      if (count++ == 0) start = e;
    }
    if (count == 0) continue;
    std::size_t steps = 0, e = start;
    do {
      e = static_cast<std::size_t>(-a[e].check);
      ++steps;
    } while (e != start && steps <= count);
    if (steps != count) return "more than one free ring in a block";
  }
  return nullptr;
}

}  // namespace

const char* check_nodes_alone(const node* a, std::size_t n, std::size_t first,
                              std::size_t last) {
  if (first == 0 && (a[0].base != 0 || a[0].check != -1)) return "bad root node";
  for (std::size_t i = first == 0 ? 1 : first; i < last; ++i) {
    const int64_t check = a[i].check, base = a[i].base;
    if (check < 0) {
      // Node 300 gives 256, so its neighbours must lie in [256, 512).
      const int64_t block_first = static_cast<int64_t>(i & ~std::size_t{255});
      const int64_t next = -check, prev = -base;
      if (next < block_first || next >= block_first + 256 || next == 0 || prev < block_first ||
          prev >= block_first + 256 || prev == 0)
        return "free ring leaves its block";
    } else if (static_cast<std::size_t>(check) >= n) {
      return "parent outside the array";
    } else if (check == 0) {
      // The root has no value node: its children are inner nodes of block 0.
      if (i >= 256) return "node outside its parent's block";
      if (base < 256 || static_cast<std::size_t>(base) >= n) return "base outside the array";
    }
  }
  return nullptr;
}

const char* check_node_array(const node* a, std::size_t n) {
  if (n == 0 || n % 256 != 0) return "not a whole number of blocks";
  if (a[0].base != 0 || a[0].check != -1) return "bad root node";
  std::vector<uint8_t> has_child(n, 0);
  if (const char* why = check_parents(a, n, has_child)) return why;
  // Runs after check_parents, whose ranges make each step of the parent walk safe.
  if (const char* why = check_reachable(a, n)) return why;
  return check_rings(a, n);
}

}  // namespace datrie::detail

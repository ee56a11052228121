// Insertion: where new nodes go, and how the free space is kept.
//
// Design note. The placement below is part of the file format: two tries
// that see the same insertions (and the same save/open points) must write
// the same bytes, so every choice is made by a fixed rule.
//
// * Children of a node live at base XOR label, so they always share one
//   256-node block. Free nodes of a block form a circular doubly linked ring
//   stored in the free nodes themselves (base = -prev, check = -next), which
//   is why the saved array shows the ring values.
// * Every block except block 0 (the root's) sits in one of three lists:
//   full (no free node), closed (one free node, or a block that failed a
//   base search and has not gained a node since) and open (two or more).
//   A single new node comes from the closed list first, so nearly full
//   blocks get filled; a base for several labels is searched in the open
//   list only, newest block first, and a block that fails once drops to the
//   closed list. `reject` (per block) and `reject_floor` (per free count)
//   remember label counts that did not fit so hopeless blocks are skipped.
//   This keeps insertion amortised constant per byte.
// * A collision (the slot for a new child belongs to another parent) is
//   solved by moving the children of whichever parent has fewer of them.
// * `links` keep each node's children as a list in ascending label order
//   (value node first), so relocation and enumeration never scan 256 slots.
//   Links and block records are not saved; open() leaves them absent and
//   they are rebuilt from the array by one pass each, always the same way,
//   which is what makes a loaded-and-extended trie deterministic.
#include <algorithm>
#include <cstring>
#include <new>

#include "datrie/alloc.h"
#include "datrie/da.h"

namespace datrie {

using detail::grow_array;

namespace {

// Largest node count whose indices (and their negations) fit in 32 bits,
// kept a multiple of the block size.
constexpr std::size_t max_nodes = 0x7FFFFF00u;

}  // namespace

int32_t da::update(const char* key, std::size_t length, int32_t delta) {
  if (length == 0) DATRIE_FATAL("failed to insert zero-length key\n");
  // A zero byte would walk into a value node and use its value as a base.
  if (std::memchr(key, 0, length) != nullptr) DATRIE_FATAL("failed to insert key with zero byte\n");
  if (size_ == 0) init_fresh();  // cleared
  listed_since_change_ = 0;
  ensure_blocks_and_links();
  // Each byte and the value node take at most one new block. Growing first
  // means running out of memory fails the call before the trie changes.
  reserve_blocks(length + 1);
  int32_t from = 0;
  for (std::size_t i = 0; i < length; ++i) from = child_step(from, static_cast<uint8_t>(key[i]));
  // A key is there when its last node owns the value node at its base.
  const int32_t b = array_[from].base;
  const bool existed = b >= 0 && array_[b].check == from;
  const int32_t to = child_step(from, 0);
  // Wrapping add: a stored value is only ever the delta of one insertion,
  // but a repeated update must not overflow.
  array_[to].base = static_cast<int32_t>(static_cast<uint32_t>(array_[to].base) +
                                         static_cast<uint32_t>(delta));
  // The sorted key list follows the change instead of being dropped; only
  // when it has no memory for it does it go.
  if (keys_) {
    try {
      if (!existed) {
        keys_->insert(std::string_view(key, length), array_[to].base);
      } else if (delta != 0) {
        keys_->settle();
        keys_->set_value(std::string_view(key, length), array_[to].base);
      }
    } catch (const std::bad_alloc&) {
      keys_.reset();
    }
  }
  return array_[to].base;
}

void da::ensure_blocks_and_links() {
  if (blocks_ == nullptr) rebuild_blocks();
  if (links_ == nullptr) rebuild_links();
  if (capacity_ < size_) capacity_ = size_;
}

int32_t da::child_step(int32_t from, uint8_t label) {
  const int32_t b = array_[from].base;
  if (b >= 0) {
    const int32_t to = b ^ label;
    const int32_t owner = array_[to].check;
    if (owner >= 0) return owner == from ? to : relocate(from, b, label);
  }
  const int32_t to = take_free_node(b, label, from);
  insert_sibling(from, to ^ label, label, b >= 0);
  return to;
}

// Threads `label` into the child list of `parent` whose children are at
// `base`. Unordered insertion (a first child) puts it at the front.
void da::insert_sibling(int32_t parent, int32_t base, uint8_t label, bool ordered) {
  uint8_t* p = &links_[parent].child;
  if (ordered && label > *p) {
    do {
      p = &links_[base ^ *p].sibling;
    } while (*p != 0 && *p < label);
  }
  links_[base ^ label].sibling = *p;
  *p = label;
}

int32_t da::take_free_node(int32_t b, uint8_t label, int32_t parent) {
  const int32_t e = b < 0 ? pick_slot() : (b ^ label);
  const int32_t k = e >> 8;
  block& blk = blocks_[k];
  if (--blk.free_count == 0) {
    if (k != 0) move_block(k, closed_list, full_list);
  } else {
    const node n = array_[e];
    array_[-n.base].check = n.check;
    array_[-n.check].base = n.base;
    if (e == blk.free_head) blk.free_head = -n.check;
    if (k != 0 && blk.free_count == 1 && blk.trials != 1) move_block(k, open_list, closed_list);
  }
  array_[e] = {label != 0 ? -1 : 0, parent};
  if (b < 0) array_[parent].base = e ^ label;
  return e;
}

void da::return_free_node(int32_t e) {
  const int32_t k = e >> 8;
  block& blk = blocks_[k];
  if (++blk.free_count == 1) {
    blk.free_head = e;
    array_[e] = {-e, -e};
    if (k != 0) move_block(k, full_list, closed_list);
  } else {
    // e goes right after free_head in the ring.
    const int32_t p = blk.free_head;
    const int32_t n = -array_[p].check;
    array_[e] = {-p, -n};
    array_[p].check = -e;
    array_[n].base = -e;
    if ((blk.free_count == 2 || blk.trials == 1) && k != 0) move_block(k, closed_list, open_list);
    blk.trials = 0;
  }
  if (blk.reject < reject_floor_[blk.free_count]) blk.reject = reject_floor_[blk.free_count];
  links_[e] = {0, 0};
}

int32_t da::pick_slot() {
  if (heads_[closed_list] != 0) return blocks_[heads_[closed_list]].free_head;
  if (heads_[open_list] != 0) return blocks_[heads_[open_list]].free_head;
  return append_block() << 8;
}

// Finds a free node e such that every label's slot under the base
// e XOR labels[0] is free. REQUIRES: count >= 2.
int32_t da::pick_base(const uint8_t* labels, int count) {
  if (heads_[open_list] == 0) return append_block() << 8;
  const int32_t tail = blocks_[heads_[open_list]].prev;
  int32_t k = heads_[open_list];
  for (;;) {
    block& blk = blocks_[k];
    if (blk.free_count >= count && count < blk.reject) {
      const int32_t start = blk.free_head;
      int32_t e = start;
      do {
        const int32_t base = e ^ labels[0];
        int j = 1;
        while (j < count && array_[base ^ labels[j]].check < 0) ++j;
        if (j == count) {
          blk.free_head = e;
          return e;
        }
        e = -array_[e].check;
      } while (e != start);
    }
    blk.reject = static_cast<int16_t>(count);
    if (count < reject_floor_[blk.free_count]) reject_floor_[blk.free_count] = static_cast<int16_t>(count);
    const int32_t next = blk.next;
    if (++blk.trials == 1) move_block(k, open_list, closed_list);
    if (k == tail) break;
    k = next;
  }
  return append_block() << 8;
}

// Doubles the capacity once. Arrays already grown stay so when a later one
// fails: capacity_ moves only when all three have their room.
void da::grow() {
  if (capacity_ >= max_nodes) DATRIE_ALLOC_FAILED("memory reallocation failed\n");
  const std::size_t old_cap = capacity_;
  std::size_t cap = old_cap == 0 ? 256 : old_cap * 2;
  if (cap > max_nodes) cap = max_nodes;
  grow_array(array_, cap);
  grow_array(links_, cap);
  grow_array(blocks_, cap >> 8);
  std::memset(links_ + old_cap, 0, (cap - old_cap) * sizeof(link));
  for (std::size_t k = old_cap >> 8; k < (cap >> 8); ++k) blocks_[k] = block{};
  capacity_ = cap;
}

// Capacity is in memory only, so growing early changes no placement.
void da::reserve_blocks(std::size_t count) {
  const std::size_t wanted = size_ + std::min(count, max_nodes >> 8) * 256;
  while (capacity_ < wanted && capacity_ < max_nodes) grow();
}

int32_t da::append_block() {
  if (size_ == capacity_) grow();
  const int32_t s = static_cast<int32_t>(size_);
  const int32_t k = s >> 8;
  blocks_[k].free_head = s;
  array_[s] = {-(s + 255), -(s + 1)};
  for (int32_t i = s + 1; i < s + 255; ++i) array_[i] = {-(i - 1), -(i + 1)};
  array_[s + 255] = {-(s + 254), -s};
  push_block(k, open_list, heads_[open_list] == 0);
  size_ += 256;
  return k;
}

// The pushed block becomes the head: from the head a list runs from the
// newest block to the oldest.
void da::push_block(int32_t k, list_id list, bool empty) {
  int32_t& head = heads_[list];
  if (empty) {
    head = k;
    blocks_[k].prev = blocks_[k].next = k;
    return;
  }
  const int32_t t = blocks_[head].prev;
  blocks_[k].prev = t;
  blocks_[k].next = head;
  blocks_[t].next = k;
  blocks_[head].prev = k;
  head = k;
}

void da::pop_block(int32_t k, list_id list, bool last) {
  int32_t& head = heads_[list];
  if (last) {
    head = 0;
    return;
  }
  blocks_[blocks_[k].prev].next = blocks_[k].next;
  blocks_[blocks_[k].next].prev = blocks_[k].prev;
  if (k == head) head = blocks_[k].next;
}

// A full block has no free node, so pushing it onto an empty full list takes
// the non-empty branch and threads it through block 0's record; the full
// list is never searched, so that has no effect on placement.
void da::move_block(int32_t k, list_id from, list_id to) {
  pop_block(k, from, blocks_[k].next == k);
  push_block(k, to, heads_[to] == 0 && blocks_[k].free_count != 0);
}

int32_t da::relocate(int32_t from_n, int32_t base_n, uint8_t label_n) {
  const int32_t to_pn = base_n ^ label_n;
  const int32_t from_p = array_[to_pn].check;
  const int32_t base_p = array_[from_p].base;

  // Which parent has more children (the newcomer not counted)?
  uint8_t c_n = links_[from_n].child;
  uint8_t c_p = links_[from_p].child;
  do {
    c_n = links_[base_n ^ c_n].sibling;
    c_p = links_[base_p ^ c_p].sibling;
  } while (c_n != 0 && c_p != 0);
  // true: from_n's children and the new label move; false: from_p's move.
  const bool flag = c_p != 0;

  const int32_t from = flag ? from_n : from_p;
  const int32_t old_base = flag ? base_n : base_p;

  uint8_t labels[256];
  int count = 0;
  uint8_t c = links_[from].child;
  if (c == 0) {
    labels[count++] = 0;
    c = links_[old_base].sibling;
  }
  if (flag) {
    while (c != 0 && c < label_n) {
      labels[count++] = c;
      c = links_[old_base ^ c].sibling;
    }
    labels[count++] = label_n;
  }
  while (c != 0) {
    labels[count++] = c;
    c = links_[old_base ^ c].sibling;
  }

  const int32_t e = count == 1 ? pick_slot() : pick_base(labels, count);
  const int32_t new_base = e ^ labels[0];
  if (flag && labels[0] == label_n) links_[from].child = label_n;
  array_[from].base = new_base;

  for (int i = 0; i < count; ++i) {
    const uint8_t label = labels[i];
    const int32_t to = new_base ^ label;
    const int32_t old = old_base ^ label;
    take_free_node(new_base, label, from);
    links_[to].sibling = i + 1 < count ? labels[i + 1] : 0;
    if (flag && old == to_pn) continue;  // the newcomer: nothing to copy
    const int32_t b = array_[old].base;
    array_[to].base = b;
    if (b > 0 && label != 0) {
      links_[to].child = links_[old].child;
      uint8_t d = links_[to].child;
      do {
        array_[b ^ d].check = to;
        d = links_[b ^ d].sibling;
      } while (d != 0);
    }
    if (!flag && old == from_n) from_n = to;
    if (!flag && old == to_pn) {
      // The slot stays in use and goes to the newcomer.
      insert_sibling(from_n, to_pn ^ label_n, label_n, true);
      links_[old].child = 0;
      array_[old] = {label_n != 0 ? -1 : 0, from_n};
    } else {
      return_free_node(old);
    }
  }
  return flag ? new_base ^ label_n : to_pn;
}

// Block records from the array alone: counts, the lowest free node as the
// ring start, and each block filed by its count, in ascending order.
void da::rebuild_blocks() {
  const std::size_t nblocks = size_ >> 8;
  grow_array(blocks_, nblocks == 0 ? 1 : nblocks);
  heads_[0] = heads_[1] = heads_[2] = 0;
  for (std::size_t k = 0; k < nblocks; ++k) {
    block& blk = blocks_[k];
    blk = block{};
    int16_t count = 0;
    bool head_set = false;
    for (std::size_t i = k << 8; i < ((k + 1) << 8); ++i) {
      if (array_[i].check >= 0) continue;
      if (!head_set) {
        blk.free_head = static_cast<int32_t>(i);
        head_set = true;
      }
      ++count;
    }
    blk.free_count = count;
    const list_id list = count == 1 ? closed_list : count == 0 ? full_list : open_list;
    push_block(static_cast<int32_t>(k), list, heads_[list] == 0 && count != 0);
  }
}

da::node_counts da::rebuild_links() {
  grow_array(links_, size_ == 0 ? 1 : size_);
  std::memset(links_, 0, size_ * sizeof(link));
  node_counts counts;
  for (std::size_t i = 0; i < size_; ++i) {
    const int32_t from = array_[i].check;
    if (from < 0) continue;
    ++counts.used;
    const int32_t to = static_cast<int32_t>(i);
    const int32_t b = array_[from].base;
    const uint8_t label = static_cast<uint8_t>((b ^ to) & 0xFF);
    if (label == 0) {  // value nodes are found through base
      ++counts.keys;
      continue;
    }
    insert_sibling(from, b, label, from == 0 || links_[from].child != 0 || array_[b].check == from);
  }
  return counts;
}

}  // namespace datrie

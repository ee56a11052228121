// datrie::da: a double-array trie mapping byte-string keys to 32-bit values.
//
// Keys are 1 or more bytes, none of them zero (label 0 is reserved for the
// value node of a key). The node array is the only persistent state and is
// saved as is: 8 bytes per node, base then check, both little-endian signed
// 32-bit, no header (docs/node_array_format.md). Placement is deterministic:
// the same sequence of insertions gives a byte-identical file, also when a
// trie is saved, opened again and extended.
//
// Results: a value, or -1 (no_value) for a missing key, -2 (no_path) for a
// path that leaves the trie. Broken preconditions (a zero-length key, a dump
// array that is too small) are fatal: "datrie: <file> [<line>]: <message>"
// on standard error and exit code 1. Running out of memory prints the same
// line and throws allocation_failure (fatal.h); open() returns -1 instead,
// and update() fails before it changes the trie.
//
// Not thread-safe: an instance is used by one thread at a time; even the
// enumerations write (they rebuild the in-memory links after open(), and
// build the sorted key list or take new keys into it). exact_match() and
// find() only read.
//
// Memory: the node array (8 bytes a node) and the links (2 bytes a node),
// both sized by capacity(); block records (20 bytes a block). A sorted copy
// of the keys (key_list.h: about 17 bytes a key on the benchmark's keys,
// against 72 for the array and links) answers exact matches and listings in
// fewer cache misses: on those 294,535 keys, listing is 15 to 20 times
// faster than the walk of the nodes, an exact match about twice as fast.
// index_keys() builds it at once; otherwise, once the enumerations have
// listed more keys since the last change than half the nodes in use, the
// next one builds it. Building costs about one listing of every key, which
// those enumerations have already spent, so enumeration stays within about
// twice its cost without the copy. An update() keeps it and sets a new key
// aside for it (key_list.h); predict_values() and settle_keys() take such
// keys in, and exact_match() walks the nodes until they have. As insertions
// move nodes, the listings that report nodes (predict, predict_keys, dump)
// walk the nodes after one until they have listed enough to build the copy
// again. open() and clear() drop it. A trie opened from a file and not
// updated since frees its links when it builds the copy (about 17 bytes a
// key for 12), and rebuilds them when a walk or an update needs them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datrie/key_list.h"

namespace datrie {

// One node of the array, as stored in the file.
//   used:  check >= 0 is the parent's index; base is the offset of the
//          children (child for label c is base XOR c), -1 when there is none
//          yet; for a value node (label 0) base holds the key's value.
//   free:  check < 0; base = -previous, check = -next free node of the ring
//          of its 256-node block.
//   root:  node 0 = {0, -1}.
struct node {
  int32_t base;
  int32_t check;
};
static_assert(sizeof(node) == 8);

// Per-node links, in memory only: the label of the next sibling (0 = none)
// and of the first child (0 = the value node, or no child at all).
struct link {
  uint8_t sibling;
  uint8_t child;
};

// Per-block record, in memory only (20 bytes).
struct block {
  int32_t prev = 0;         // circular list links (block indices)
  int32_t next = 0;
  int16_t free_count = 256; // free nodes in the block
  int16_t reject = 257;     // smallest label count a base search failed for
  int32_t trials = 0;       // failed searches since the block last gained a free node
  int32_t free_head = 0;    // a free node where ring walks start
};
static_assert(sizeof(block) == 20);

// A key found by an enumeration: its value, the number of key bytes below the
// node the enumeration started from, and the node reached by its last byte
// (not the value node). key_at(node, length) gives those bytes.
struct key_result {
  int32_t value;
  std::size_t length;
  std::size_t node;
};

class da {
 public:
  static constexpr int32_t no_value = -1;
  static constexpr int32_t no_path = -2;

  // A fresh trie: one block of 256 nodes, no key.
  da();
  ~da();
  da(const da&) = delete;
  da& operator=(const da&) = delete;
  da(da&& other) noexcept;
  da& operator=(da&& other) noexcept;

  // Inserts key when absent (value 0), adds delta (wrapping) and returns the
  // value. REQUIRES: length > 0 and no zero byte in key (either is fatal:
  // "failed to insert zero-length key\n", "failed to insert key with zero byte\n").
  int32_t update(const char* key, std::size_t length, int32_t delta);

  // Walks key[pos..length) from node `from`. Returns the value, no_value when
  // the path exists without a value node, no_path when it breaks. `from`
  // ends at the last node reached and `pos` after the last byte consumed.
  int32_t find(const char* key, std::size_t length, std::size_t& from,
               std::size_t& pos) const;

  // The key's value, or no_value when absent.
  int32_t exact_match(const char* key, std::size_t length) const;

  // Counts every key that starts with prefix (length 0: every key) and stores
  // the first `capacity` of them in ascending byte order, `length` counted
  // below the prefix node, so the prefix itself (when a key) comes first with
  // length 0.
  std::size_t predict(const char* prefix, std::size_t length, key_result* out,
                      std::size_t capacity);

  // The keys predict() lists, in the same order, each with its bytes: calls
  // visit(const key_result&, std::string_view bytes) where bytes are the
  // key's `length` bytes below the prefix node, valid during the call only.
  // The bytes are kept up to date one per edge as the walk goes, so listing
  // them costs no key_at() per key. visit returns false to stop the walk;
  // the result is the number of keys visited (0 when no key starts with
  // prefix). visit must not change the trie.
  template <typename Visit>
  std::size_t predict_keys(const char* prefix, std::size_t length, Visit&& visit);

  // The same keys without their nodes: visit(int32_t value, std::string_view
  // bytes). Lists from the sorted key copy also while the copy's nodes are
  // out of date after an update.
  template <typename Visit>
  std::size_t predict_values(const char* prefix, std::size_t length, Visit&& visit);

  // Builds the sorted copy of the keys now, if there is none (see Memory
  // above), so that exact matches and listings use it from the first one,
  // else does what settle_keys() does. Without the memory for it nothing
  // changes.
  void index_keys();
  // Takes the keys inserted since into the sorted copy, if there is one, so
  // that exact_match() answers from it again (predict_values() does this
  // itself). Cheap when nothing was inserted.
  void settle_keys();

  // Enumeration in ascending byte order below a node. first_key() descends
  // from `from` to the smallest key (adding to `length`); next_key() moves to
  // the following key, never above `stop`. Both return the value, or no_path
  // when there is no (further) key; `from` is then the node of the key.
  // A stored value of -2 looks like the end here; predict() and dump() tell
  // the two apart.
  int32_t first_key(std::size_t& from, std::size_t& length);
  int32_t next_key(std::size_t& from, std::size_t& length, std::size_t stop);

  // Number of keys (value nodes).
  std::size_t num_keys() const;

  // Every key in ascending byte order, length counted from the root; returns
  // their number. REQUIRES: capacity >= num_keys() (otherwise fatal).
  std::size_t dump(key_result* out, std::size_t capacity);

  // The `length` bytes of the path that ends at `node` (walking up through
  // the parents; stops early at the root or at a node that is not in use).
  std::string key_at(std::size_t node, std::size_t length) const;
  // The same bytes written to out (room for `length` bytes); returns their
  // number.
  std::size_t key_at(std::size_t node, std::size_t length, char* out) const;

  // Loads a node array file and returns 0. Returns -1, keeping the previous
  // content, when the file cannot be mapped, is empty, or is not a valid node
  // array (length not a multiple of 2,048 bytes, a base or check pointing
  // outside the array or into the wrong block, broken free rings, nodes not
  // reachable from the root); prints "error:<message>\n" on standard output.
  int open(const char* fn);
  int open(const std::string& fn) { return open(fn.c_str()); }

  // Writes size() nodes to fn and returns 0, or -1 after printing
  // "error:<message>\n" on standard output. The file is written beside fn
  // and renamed over it when complete, so fn is never left half-written.
  int save(const char* fn) const;
  int save(const std::string& fn) const { return save(fn.c_str()); }

  // Writes size() nodes to fn itself and waits for the device; 0, or -1
  // after printing "error:<message>\n" on standard output and removing fn.
  // For callers that replace several files together.
  int write_file(const char* fn) const;
  int write_file(const std::string& fn) const { return write_file(fn.c_str()); }

  // Frees everything: size() and capacity() become 0. A later update()
  // starts again from a fresh trie.
  void clear();

  // Nodes in use (a multiple of 256) and nodes allocated (0 after open()
  // until the first update()).
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  const node* nodes() const { return array_; }
  // Bytes held by the sorted key list, 0 while there is none.
  std::size_t key_list_bytes() const { return keys_ ? keys_->memory_bytes() : 0; }

  // For tests: nullptr when every block other than block 0 is in exactly the
  // list its free nodes call for and its record matches the array; else why.
  const char* block_lists_problem_for_testing() const;

 private:
  bool descend(std::size_t& from, std::size_t& length);
  bool advance(std::size_t& from, std::size_t& length, std::size_t stop);
  int32_t exact_match_walk(const char* key, std::size_t length) const;
  int32_t value_of(std::size_t key_node) const { return array_[array_[key_node].base].base; }

  // The node the walk of prefix ends at, or size() when no key can start
  // with it; rebuilds the links first when they are absent.
  std::size_t enum_start(const char* prefix, std::size_t length);
  // The sorted key list, built first when the walks since the last change
  // have listed enough keys; nullptr while the walk is to be used.
  const detail::key_list* sorted_keys();
  // The same for listings that report nodes: a list whose nodes are out of
  // date counts as none.
  const detail::key_list* sorted_keys_with_nodes();
  void build_key_list();
  void drop_key_list() {
    keys_.reset();
    listed_since_change_ = 0;
  }
  template <bool keep_bytes, typename Visit>
  std::size_t walk(std::size_t f, Visit&& visit);

  void init_fresh();
  void ensure_blocks_and_links();
  void rebuild_blocks();
  // Nodes in use besides the root (with value nodes), and value nodes.
  struct node_counts {
    std::size_t used = 0;
    std::size_t keys = 0;
  };
  node_counts rebuild_links();

  int32_t child_step(int32_t from, uint8_t label);
  void insert_sibling(int32_t parent, int32_t base, uint8_t label, bool ordered);
  int32_t take_free_node(int32_t base, uint8_t label, int32_t parent);
  void return_free_node(int32_t e);
  int32_t pick_slot();
  int32_t pick_base(const uint8_t* labels, int count);
  int32_t append_block();
  void grow();
  void reserve_blocks(std::size_t count);
  int32_t relocate(int32_t from_n, int32_t base_n, uint8_t label_n);

  enum list_id { full_list = 0, closed_list = 1, open_list = 2 };
  void push_block(int32_t k, list_id list, bool empty);
  void pop_block(int32_t k, list_id list, bool last);
  void move_block(int32_t k, list_id from, list_id to);

  node* array_ = nullptr;
  link* links_ = nullptr;
  block* blocks_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  int32_t heads_[3] = {0, 0, 0};  // full, closed, open
  int16_t reject_floor_[257];
  std::unique_ptr<detail::key_list> keys_;
  std::size_t listed_since_change_ = 0;  // keys listed by walks
};

// The walk of descend() and advance() (da_enum.cpp) from node f, with the
// array and link pointers held in locals. With keep_bytes the label of every
// edge is pushed on the way down and overwritten on the way across.
template <bool keep_bytes, typename Visit>
std::size_t da::walk(std::size_t f, Visit&& visit) {
  const node* const a = array_;
  const link* const l = links_;
  const std::size_t stop = f;
  std::size_t len = 0, count = 0;
  [[maybe_unused]] detail::key_bytes bytes;
  uint8_t c = l[f].child;
  if (f == 0) {
    // The root has no value node; its list is anchored in its own sibling.
    c = l[a[0].base ^ c].sibling;
    if (c == 0) return 0;
  }
  // Each step loads the block of a node's children only when it gets there,
  // a cache miss on large tries. Arriving at a node, the walk starts loading
  // the children of its next sibling, which it visits after this subtree;
  // with no sibling (or an index out of range) it touches node 0 instead.
  // parent_base ^ s lies in the block of parent_base ^ c, the node just
  // reached, so it is inside the array whenever that node is.
  const uint32_t n = static_cast<uint32_t>(size_);
  const auto arrive = [&](std::size_t parent_base, std::size_t node) {
    const uint8_t s = l[node].sibling;
    c = l[node].child;
    const uint32_t b = static_cast<uint32_t>(a[parent_base ^ s].base);
    const uint32_t t = b < n ? b : 0;
    __builtin_prefetch(a + t);
    __builtin_prefetch(l + t);
  };
  for (;;) {
    while (c != 0) {  // down to the smallest key below f
      if constexpr (keep_bytes) bytes.put(len, c);
      ++len;
      const std::size_t b = static_cast<std::size_t>(a[f].base);
      f = b ^ c;
      arrive(b, f);
    }
    const std::size_t value_node = static_cast<std::size_t>(a[f].base);
    const key_result key{a[value_node].base, len, f};
    ++count;
    if constexpr (keep_bytes) {
      if (!visit(key, std::string_view(bytes.data(), len))) return count;
    } else {
      visit(key);
    }
    c = l[value_node].sibling;  // across: the next label after the value node
    while (c == 0) {
      if (f == stop) return count;
      c = l[f].sibling;
      f = static_cast<std::size_t>(a[f].check);
      --len;
    }
    if constexpr (keep_bytes) bytes.put(len, c);
    ++len;
    const std::size_t b = static_cast<std::size_t>(a[f].base);
    f = b ^ c;
    arrive(b, f);
  }
}

template <typename Visit>
std::size_t da::predict_keys(const char* prefix, std::size_t length, Visit&& visit) {
  if (const detail::key_list* keys = sorted_keys_with_nodes()) {
    return keys->list<true>(prefix, length,
                            [&](const detail::key_list::entry& e, std::size_t len, std::string_view bytes) {
                              return visit(key_result{e.value, len, e.node}, bytes);
                            });
  }
  const std::size_t f = enum_start(prefix, length);
  const std::size_t count = f < size_ ? walk<true>(f, visit) : 0;
  listed_since_change_ += count;
  return count;
}

template <typename Visit>
std::size_t da::predict_values(const char* prefix, std::size_t length, Visit&& visit) {
  settle_keys();
  if (const detail::key_list* keys = sorted_keys()) {
    return keys->list<true>(prefix, length,
                            [&](const detail::key_list::entry& e, std::size_t, std::string_view bytes) {
                              return visit(e.value, bytes);
                            });
  }
  const std::size_t f = enum_start(prefix, length);
  const std::size_t count =
      f < size_ ? walk<true>(f, [&](const key_result& key, std::string_view bytes) { return visit(key.value, bytes); })
                : 0;
  listed_since_change_ += count;
  return count;
}

}  // namespace datrie

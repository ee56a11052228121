// Enumeration in ascending byte order, through the in-memory child lists.
//
// The walkers below report "no further key" apart from the value, so that
// predict() and dump() also list keys whose value happens to be -2.
#include <new>

#include "datrie/alloc.h"
#include "datrie/da.h"
#include "datrie/fatal.h"

namespace datrie {

// Inlined into the loops below, so `from` and `length` stay in registers.
[[gnu::always_inline]] inline bool da::descend(std::size_t& from, std::size_t& length) {
  if (size_ == 0) return false;
  if (links_ == nullptr) rebuild_links();
  uint8_t c = links_[from].child;
  if (from == 0) {
    // The root has no value node; its list is anchored in its own sibling.
    c = links_[array_[0].base ^ c].sibling;
    if (c == 0) return false;
  }
  while (c != 0) {
    from = static_cast<std::size_t>(array_[from].base ^ c);
    c = links_[from].child;
    ++length;
  }
  return true;
}

[[gnu::always_inline]] inline bool da::advance(std::size_t& from, std::size_t& length, std::size_t stop) {
  if (size_ == 0) return false;
  if (links_ == nullptr) rebuild_links();
  uint8_t c = links_[array_[from].base].sibling;  // after the value node
  while (c == 0) {
    if (from == stop) return false;
    c = links_[from].sibling;
    from = static_cast<std::size_t>(array_[from].check);
    --length;
  }
  from = static_cast<std::size_t>(array_[from].base ^ c);
  ++length;
  return descend(from, length);
}

int32_t da::first_key(std::size_t& from, std::size_t& length) {
  return descend(from, length) ? value_of(from) : no_path;
}

int32_t da::next_key(std::size_t& from, std::size_t& length, std::size_t stop) {
  return advance(from, length, stop) ? value_of(from) : no_path;
}

std::size_t da::enum_start(const char* prefix, std::size_t length) {
  std::size_t from = 0, pos = 0;
  // Told by where the walk stopped: a prefix that is a key of value -2
  // returns what a broken path returns.
  find(prefix, length, from, pos);
  if (pos < length || from >= size_) return size_;
  if (links_ == nullptr) rebuild_links();
  return from;
}

const detail::key_list* da::sorted_keys() {
  if (keys_ == nullptr && listed_since_change_ > size_ / 2) build_key_list();
  return keys_.get();
}

const detail::key_list* da::sorted_keys_with_nodes() {
  if (keys_ != nullptr && keys_->nodes_valid()) return keys_.get();
  if (listed_since_change_ > size_ / 2) build_key_list();
  return keys_ != nullptr && keys_->nodes_valid() ? keys_.get() : nullptr;
}

void da::index_keys() {
  if (keys_ == nullptr)
    build_key_list();
  else
    settle_keys();
}

void da::settle_keys() {
  if (keys_ == nullptr || !keys_->has_pending()) return;
  try {
    keys_->settle();
  } catch (const std::bad_alloc&) {
    keys_.reset();
  }
}

// One walk of the whole trie, the same walk the enumerations make, so the
// list holds exactly what they would list. Without the memory for it the
// walks go on as before, and the next try comes after as many keys again.
void da::build_key_list() {
  listed_since_change_ = 0;
  if (size_ == 0) return;
  try {
    auto keys = std::make_unique<detail::key_list>();
    if (links_ == nullptr) {
      // Every node but the root and the value nodes is a byte of one key's
      // tail, and each key takes two counts (more for long ones).
      const node_counts counts = rebuild_links();
      keys->reserve(counts.keys, counts.used + counts.keys + 64);
    }
    walk<true>(0, [&](const key_result& key, std::string_view bytes) {
      keys->add(bytes, key.node, key.value);
      return true;
    });
    keys->finish();
    keys_ = std::move(keys);
    // A trie opened and not changed since (capacity() 0) gives its links
    // back: the list now lists its keys, and a walk or an update rebuilds
    // them as after open(), so a dictionary read from disk spends the list
    // instead of the links.
    if (capacity_ == 0) detail::free_array(links_);
  } catch (const std::bad_alloc&) {
    // A list whose nodes are out of date stays, for what it still answers.
  }
}

std::size_t da::predict(const char* prefix, std::size_t length, key_result* out,
                        std::size_t capacity) {
  std::size_t count = 0;
  const auto store = [&](const key_result& key) {
    if (count < capacity) out[count] = key;
    ++count;
  };
  if (const detail::key_list* keys = sorted_keys_with_nodes()) {
    return keys->list<false>(prefix, length, [&](const detail::key_list::entry& e, std::size_t len, std::string_view) {
      store(key_result{e.value, len, e.node});
    });
  }
  const std::size_t from = enum_start(prefix, length);
  if (from >= size_) return 0;
  walk<false>(from, store);
  listed_since_change_ += count;
  return count;
}

std::size_t da::dump(key_result* out, std::size_t capacity) {
  if (size_ == 0) return 0;
  std::size_t count = 0;
  const auto store = [&](const key_result& key) {
    if (count >= capacity) DATRIE_FATAL("dump() needs array of length = num_keys()\n");
    out[count++] = key;
  };
  if (const detail::key_list* keys = sorted_keys_with_nodes()) {
    return keys->list<false>("", 0, [&](const detail::key_list::entry& e, std::size_t len, std::string_view) {
      store(key_result{e.value, len, e.node});
    });
  }
  if (links_ == nullptr) rebuild_links();
  walk<false>(0, store);
  listed_since_change_ += count;
  return count;
}

}  // namespace datrie

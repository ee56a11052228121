// Construction, lookups and plain queries of the trie.
#include "datrie/da.h"

#include <cstring>
#include <utility>

#include "datrie/alloc.h"

namespace datrie {

using detail::free_array;
using detail::grow_array;

da::da() { init_fresh(); }

da::~da() { clear(); }

da::da(da&& other) noexcept { *this = std::move(other); }

da& da::operator=(da&& other) noexcept {
  if (this == &other) return *this;
  clear();
  array_ = std::exchange(other.array_, nullptr);
  links_ = std::exchange(other.links_, nullptr);
  blocks_ = std::exchange(other.blocks_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  for (int i = 0; i < 3; ++i) heads_[i] = std::exchange(other.heads_[i], 0);
  std::memcpy(reject_floor_, other.reject_floor_, sizeof reject_floor_);
  keys_ = std::move(other.keys_);
  listed_since_change_ = std::exchange(other.listed_since_change_, 0);
  return *this;
}

// One block: the root {0, -1} and a ring of the free nodes 1..255.
void da::init_fresh() {
  clear();
  grow_array(array_, 256);
  grow_array(links_, 256);
  grow_array(blocks_, 1);
  std::memset(links_, 0, 256 * sizeof(link));
  blocks_[0] = block{};
  blocks_[0].free_head = 1;
  array_[0] = {0, -1};
  for (int32_t i = 1; i < 256; ++i) array_[i] = {-(i - 1), -(i + 1)};
  array_[1].base = -255;
  array_[255].check = -1;
  size_ = capacity_ = 256;
  heads_[0] = heads_[1] = heads_[2] = 0;
  for (int i = 0; i <= 256; ++i) reject_floor_[i] = static_cast<int16_t>(i + 1);
}

void da::clear() {
  free_array(array_);
  free_array(links_);
  free_array(blocks_);
  drop_key_list();
  size_ = capacity_ = 0;
  heads_[0] = heads_[1] = heads_[2] = 0;
}

// The range test on `to` also covers a negative base (no child yet) and a
// start node given by the caller that is not an inner node.
int32_t da::find(const char* key, std::size_t length, std::size_t& from,
                 std::size_t& pos) const {
  const node* a = array_;
  const uint32_t n = static_cast<uint32_t>(size_);
  if (from >= size_) return no_path;
  uint32_t f = static_cast<uint32_t>(from);
  const auto* k = reinterpret_cast<const uint8_t*>(key);
  for (std::size_t i = pos; i < length; ++i) {
    const uint32_t to = static_cast<uint32_t>(a[f].base) ^ k[i];
    if (to >= n || a[to].check != static_cast<int32_t>(f)) {
      from = f;
      pos = i;
      return no_path;
    }
    f = to;
  }
  from = f;
  if (pos < length) pos = length;
  const uint32_t v = static_cast<uint32_t>(a[f].base);
  if (v >= n || a[v].check != static_cast<int32_t>(f)) return no_value;
  return a[v].base;
}

// find() from the root without its out-parameters: a call of its own, since
// find() is not inlined into callers of the shared library's core.
int32_t da::exact_match(const char* key, std::size_t length) const {
  // The sorted key copy, while there is one, holds every key but the empty
  // one with the value a walk would find, in fewer cache misses; with keys
  // added and not yet taken in (settle_keys()), the walk answers.
  if (keys_ && length > 0 && !keys_->has_pending()) {
    int32_t value;
    return keys_->find(std::string_view(key, length), value) ? value : no_value;
  }
  return exact_match_walk(key, length);
}

int32_t da::exact_match_walk(const char* key, std::size_t length) const {
  const node* const a = array_;
  const uint32_t n = static_cast<uint32_t>(size_);
  if (n == 0) return no_value;
  const auto* k = reinterpret_cast<const uint8_t*>(key);
  const uint8_t* const end = k + length;
  uint32_t f = 0;
  for (; k != end; ++k) {
    const uint32_t to = static_cast<uint32_t>(a[f].base) ^ *k;
    if (to >= n || a[to].check != static_cast<int32_t>(f)) return no_value;
    f = to;
  }
  const uint32_t v = static_cast<uint32_t>(a[f].base);
  if (v >= n || a[v].check != static_cast<int32_t>(f)) return no_value;
  return a[v].base;
}

std::size_t da::num_keys() const {
  if (keys_) return keys_->size();  // it holds every key
  std::size_t count = 0;
  for (std::size_t to = 1; to < size_; ++to) {
    const int32_t p = array_[to].check;
    if (p >= 0 && array_[p].base == static_cast<int32_t>(to)) ++count;
  }
  return count;
}

std::size_t da::key_at(std::size_t node_index, std::size_t length, char* out) const {
  std::size_t i = length, n = node_index;
  while (i > 0 && n != 0 && n < size_) {
    const int32_t p = array_[n].check;
    if (p < 0) break;
    out[--i] = static_cast<char>((array_[p].base ^ static_cast<int32_t>(n)) & 0xFF);
    n = static_cast<std::size_t>(p);
  }
  if (i > 0) std::memmove(out, out + i, length - i);
  return length - i;
}

std::string da::key_at(std::size_t node_index, std::size_t length) const {
  std::string key(length, '\0');
  key.resize(key_at(node_index, length, key.data()));
  return key;
}

}  // namespace datrie

// The keys of a trie in ascending byte order, kept in memory beside the node
// array so that enumeration reads one sequential stream instead of walking
// the nodes.
//
// Why: a walk of the node array visits one node per key byte, and a node's
// children live in a block of their own, so listing a key costs several
// dependent cache misses once the array outgrows the caches (about 200 ns a
// key at 300,000 keys). Read in order, the list costs a few nanoseconds a
// key. It is a copy of what a walk would list, built by one walk of the
// whole trie, and any change of the node array drops it (da.h says when it
// is built).
//
// Layout, for n keys:
//   entries_  n × {node, value}: the node of the key's last byte and the
//             value (8 bytes a key)
//   bytes_    per key: lcp, the number of leading bytes it shares with the
//             key before it; tail, the number of bytes after those; then the
//             tail bytes. lcp and tail take one byte below 255, else 255 and
//             8 more bytes.
//   every 16th key (a head) also sits whole in heads_, with its offset in
//             bytes_, so a prefix is found by a binary search over the heads
//             and a scan of at most 16 keys.
//             The heads' first 8 bytes sit in one more array, so that their
//             binary search reads one word a step.
// About 8 + 2 + (bytes not shared with the previous key) + 2 bytes a key:
// 17.5 bytes a key for the benchmark's 294,535 keys, where the node array and
// links take about 72.
//
// Keys added to the trie after the list was built are first only set aside
// (`pending_`, in the order they come: an import of many terms costs one
// string each). settle() takes them in: into `added_`, a small sorted map
// that find() and list() merge with the stream, or, once the added keys are
// more than a 16th of the keys, into a new stream, made in one pass that
// copies the stream's records and makes new ones only where a key was added
// (10 to 30 ms at 300,000 keys). So an insertion neither drops the list nor
// rewrites it each time, and a run of insertions with no search between them
// pays for one merge at most. Those keys' nodes are not known here, and
// insertions move nodes of other keys, so after the first one the list's
// nodes are out of date (nodes_valid()); values and bytes stay right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datrie {

namespace detail {

// A growable byte buffer for the key being listed: inline up to 256 bytes,
// on the heap beyond.
class key_bytes {
 public:
  key_bytes() = default;
  key_bytes(const key_bytes&) = delete;
  key_bytes& operator=(const key_bytes&) = delete;

  char* data() { return p_; }
  // Writes byte i, keeping bytes 0..i-1. REQUIRES: i <= the bytes there is
  // room for.
  void put(std::size_t i, uint8_t c) {
    if (i == cap_) grow(cap_ * 2, cap_);
    p_[i] = static_cast<char>(c);
  }
  // Room for n bytes, before the first byte is written.
  void reserve(std::size_t n) {
    if (n > cap_) grow(n, 0);
  }

 private:
  void grow(std::size_t n, std::size_t keep) {
    auto bigger = std::make_unique<char[]>(n);
    std::memcpy(bigger.get(), p_, keep);
    heap_ = std::move(bigger);
    p_ = heap_.get();
    cap_ = n;
  }
  char inline_[256];
  char* p_ = inline_;
  std::size_t cap_ = sizeof inline_;
  std::unique_ptr<char[]> heap_;
};

class key_list {
 public:
  struct entry {
    uint32_t node;
    int32_t value;
  };

  // Building: keys in strictly ascending byte order. May throw
  // std::bad_alloc.
  void add(std::string_view key, std::size_t node, int32_t value);
  void finish();
  // Room for `keys` keys and `bytes` bytes of the stream, before the first add.
  void reserve(std::size_t keys, std::size_t bytes);

  std::size_t size() const { return entries_.size() + added_.size() + pending_.size(); }
  std::size_t memory_bytes() const;

  // After building, for a key the trie has just gained (not in the list):
  // set aside until settle(). May throw std::bad_alloc, leaving the list
  // without the key.
  void insert(std::string_view key, int32_t value);
  // Takes the keys set aside in, so that find() and list() have them. May
  // throw std::bad_alloc, leaving the list unusable: drop it then.
  void settle();
  bool has_pending() const { return !pending_.empty(); }
  // The new value of a key in the list; false when it is not there.
  // REQUIRES: nothing set aside.
  bool set_value(std::string_view key, int32_t value);
  // False once a key was inserted: entries' nodes may then be out of date.
  bool nodes_valid() const { return nodes_valid_; }

  // Calls visit(entry, length, bytes) for every key that starts with prefix,
  // in order: length is the number of its bytes below the prefix and, with
  // keep_bytes, bytes are those bytes (valid during the call only); visit
  // returns false to stop (keep_bytes only). Returns the number of keys
  // visited. An entry's node counts only while nodes_valid(). REQUIRES:
  // nothing set aside (settle()), as for find().
  template <bool keep_bytes, typename Visit>
  std::size_t list(const char* prefix, std::size_t length, Visit&& visit) const;

  // The value of the key that is exactly `key`: true and value set, or false.
  bool find(std::string_view key, int32_t& value) const;

 private:
  static constexpr std::size_t head_every = 16;
  static uint64_t lead_bytes(std::string_view key);

  void put_count(std::size_t v);
  static std::size_t read_count(const uint8_t*& p) {
    const uint8_t b = *p++;
    if (b != 255) return b;
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return static_cast<std::size_t>(v);
  }
  std::string_view head(std::size_t j) const {
    return std::string_view(heads_.data() + head_at_[j], head_at_[j + 1] - head_at_[j]);
  }
  // The first head that is not below prefix (heads count when none is).
  std::size_t first_head_not_below(std::string_view prefix) const;
  // The entry of the key in the stream, or nullptr.
  const entry* find_in_stream(std::string_view key) const;
  using added_entry = std::pair<std::string, int32_t>;
  using added_map = std::map<std::string, int32_t, std::less<>>;
  // The stream's keys and `more` (sorted, none of them in the stream)
  // merged into a new stream.
  void merge(const std::vector<added_entry>& more);

  std::vector<entry> entries_;
  std::vector<uint8_t> bytes_;
  std::vector<char> heads_;               // the head keys, one after another
  std::vector<std::size_t> head_at_;      // head j is heads_[head_at_[j], head_at_[j+1])
  std::vector<std::size_t> head_offset_;  // where head j's record starts in bytes_
  std::vector<uint64_t> head_lead_;       // head j's first 8 bytes, big-endian, zero-padded
  std::size_t longest_ = 0;               // bytes of the longest key
  std::vector<char> last_;                // building: the key added last
  added_map added_;                       // keys inserted after building, not in the stream
  std::vector<added_entry> pending_;      // keys inserted since the last settle(), unsorted
  bool nodes_valid_ = true;
};

template <bool keep_bytes, typename Visit>
std::size_t key_list::list(const char* prefix, std::size_t length, Visit&& visit) const {
  const std::string_view want(prefix, length);
  // The added keys with the prefix, from `more` on, are visited before the
  // first key of the stream above them.
  auto more = added_.empty() ? added_.end() : added_.lower_bound(want);
  const auto more_end = added_.end();
  std::size_t count = 0;
  // Visits the added keys below `bound` (all of them with the prefix when
  // bound is null); false when visit said stop.
  const auto visit_added = [&](const std::string_view* bound) {
    for (; more != more_end; ++more) {
      const std::string_view k(more->first);
      if (k.size() < length || std::memcmp(k.data(), prefix, length) != 0) {
        more = more_end;
        break;
      }
      if (bound != nullptr && k >= *bound) break;
      ++count;
      if constexpr (keep_bytes) {
        if (!visit(entry{0, more->second}, k.size() - length, k.substr(length))) return false;
      } else {
        visit(entry{0, more->second}, k.size() - length, std::string_view());
      }
    }
    return true;
  };
  const std::size_t n = entries_.size();
  if (n == 0 || length > longest_) {
    visit_added(nullptr);
    return count;
  }
  // Start at the last head below the prefix (or at the first key) and scan
  // forward to the first key that is not below it.
  const std::size_t j = first_head_not_below(want);
  std::size_t i = j == 0 ? 0 : (j - 1) * head_every;
  const uint8_t* p = bytes_.data() + (j == 0 ? 0 : head_offset_[j - 1]);
  key_bytes key;
  key.reserve(longest_);
  char* const k = key.data();
  if (j > 0) std::memcpy(k, head(j - 1).data(), head(j - 1).size());
  std::size_t len = 0;
  for (;;) {
    const std::size_t lcp = read_count(p);
    const std::size_t tail = read_count(p);
    std::memcpy(k + lcp, p, tail);
    p += tail;
    len = lcp + tail;
    if (std::string_view(k, len) >= want) break;
    if (++i == n) {
      visit_added(nullptr);
      return count;
    }
  }
  if (len < length || std::memcmp(k, prefix, length) != 0) {
    visit_added(nullptr);
    return count;
  }
  // Keys i, i+1, ... share the prefix while their lcp is at least its length.
  // With added keys the whole key is kept, to place them between.
  const bool merging = more != more_end;
  for (;;) {
    if (merging && more != more_end) {
      const std::string_view here(k, len);
      if (!visit_added(&here)) return count;
    }
    const entry& e = entries_[i];
    ++count;
    if constexpr (keep_bytes) {
      if (!visit(e, len - length, std::string_view(k + length, len - length))) return count;
    } else {
      visit(e, len - length, std::string_view());
    }
    if (++i == n) break;
    const std::size_t lcp = read_count(p);
    if (lcp < length) break;
    const std::size_t tail = read_count(p);
    if (keep_bytes || merging) std::memcpy(k + lcp, p, tail);
    p += tail;
    len = lcp + tail;
  }
  visit_added(nullptr);
  return count;
}

}  // namespace detail
}  // namespace datrie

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
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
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

  std::size_t size() const { return entries_.size(); }
  std::size_t memory_bytes() const;

  // Calls visit(entry, length, bytes) for every key that starts with prefix,
  // in order: length is the number of its bytes below the prefix and, with
  // keep_bytes, bytes are those bytes (valid during the call only); visit
  // returns false to stop (keep_bytes only). Returns the number of keys
  // visited.
  template <bool keep_bytes, typename Visit>
  std::size_t list(const char* prefix, std::size_t length, Visit&& visit) const;

  // The entry of the key that is exactly `key`, or nullptr.
  const entry* find(std::string_view key) const;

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

  std::vector<entry> entries_;
  std::vector<uint8_t> bytes_;
  std::vector<char> heads_;               // the head keys, one after another
  std::vector<std::size_t> head_at_;      // head j is heads_[head_at_[j], head_at_[j+1])
  std::vector<std::size_t> head_offset_;  // where head j's record starts in bytes_
  std::vector<uint64_t> head_lead_;       // head j's first 8 bytes, big-endian, zero-padded
  std::size_t longest_ = 0;               // bytes of the longest key
  std::vector<char> last_;                // building: the key added last
};

template <bool keep_bytes, typename Visit>
std::size_t key_list::list(const char* prefix, std::size_t length, Visit&& visit) const {
  const std::size_t n = entries_.size();
  if (n == 0 || length > longest_) return 0;
  const std::string_view want(prefix, length);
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
    if (++i == n) return 0;
  }
  if (len < length || std::memcmp(k, prefix, length) != 0) return 0;
  // Keys i, i+1, ... share the prefix while their lcp is at least its length.
  std::size_t count = 0;
  for (;;) {
    const entry& e = entries_[i];
    ++count;
    if constexpr (keep_bytes) {
      if (!visit(e, len - length, std::string_view(k + length, len - length))) return count;
    } else {
      visit(e, len - length, std::string_view());
    }
    if (++i == n) return count;
    const std::size_t lcp = read_count(p);
    if (lcp < length) return count;
    const std::size_t tail = read_count(p);
    if constexpr (keep_bytes) std::memcpy(k + lcp, p, tail);
    p += tail;
    len = lcp + tail;
  }
}

}  // namespace detail
}  // namespace datrie

#include "datrie/key_list.h"

#include <algorithm>

namespace datrie::detail {

void key_list::put_count(std::size_t v) {
  if (v < 255) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return;
  }
  bytes_.push_back(255);
  const uint64_t w = v;
  const auto* b = reinterpret_cast<const uint8_t*>(&w);
  bytes_.insert(bytes_.end(), b, b + sizeof w);
}

void key_list::add(std::string_view key, std::size_t node, int32_t value) {
  const std::size_t shared =
      static_cast<std::size_t>(std::mismatch(key.begin(), key.end(), last_.begin(),
                                             last_.begin() + static_cast<std::ptrdiff_t>(std::min(key.size(), last_.size())))
                                   .first -
                               key.begin());
  if (entries_.size() % head_every == 0) {
    if (head_at_.empty()) head_at_.push_back(0);
    heads_.insert(heads_.end(), key.begin(), key.end());
    head_at_.push_back(heads_.size());
    head_offset_.push_back(bytes_.size());
    head_lead_.push_back(lead_bytes(key));
  }
  put_count(shared);
  put_count(key.size() - shared);
  bytes_.insert(bytes_.end(), key.begin() + static_cast<std::ptrdiff_t>(shared), key.end());
  entries_.push_back({static_cast<uint32_t>(node), value});
  last_.assign(key.begin(), key.end());
  longest_ = std::max(longest_, key.size());
}

void key_list::reserve(std::size_t keys, std::size_t bytes) {
  entries_.reserve(keys);
  bytes_.reserve(bytes);
  const std::size_t heads = keys / head_every + 1;
  head_at_.reserve(heads + 1);
  head_offset_.reserve(heads);
  head_lead_.reserve(heads);
}

void key_list::finish() {
  entries_.shrink_to_fit();
  bytes_.shrink_to_fit();
  heads_.shrink_to_fit();
  head_at_.shrink_to_fit();
  head_offset_.shrink_to_fit();
  head_lead_.shrink_to_fit();
  last_.clear();
  last_.shrink_to_fit();
}

std::size_t key_list::memory_bytes() const {
  // An added key: its map node (about 80 bytes) and any bytes beyond the
  // string's own buffer.
  std::size_t added = added_.size() * 80 + pending_.capacity() * sizeof(added_entry);
  const auto beyond = [](const std::string& k) { return k.size() > 15 ? k.capacity() + 1 : 0; };
  for (const auto& kv : added_) added += beyond(kv.first);
  for (const auto& kv : pending_) added += beyond(kv.first);
  return entries_.capacity() * sizeof(entry) + bytes_.capacity() + heads_.capacity() +
         (head_at_.capacity() + head_offset_.capacity()) * sizeof(std::size_t) +
         head_lead_.capacity() * sizeof(uint64_t) + last_.capacity() + added;
}

void key_list::insert(std::string_view key, int32_t value) {
  nodes_valid_ = false;
  pending_.emplace_back(std::string(key), value);
}

void key_list::settle() {
  if (pending_.empty()) return;
  if (added_.size() + pending_.size() <= 64 + entries_.size() / 16) {
    for (auto& kv : pending_) added_.emplace(std::move(kv.first), kv.second);
    pending_.clear();
    return;
  }
  std::vector<added_entry> more;
  more.reserve(added_.size() + pending_.size());
  for (const auto& kv : added_) more.emplace_back(kv.first, kv.second);
  for (auto& kv : pending_) more.push_back(std::move(kv));
  std::sort(more.begin(), more.end());
  merge(more);
}

bool key_list::set_value(std::string_view key, int32_t value) {
  if (const entry* e = find_in_stream(key)) {
    const_cast<entry*>(e)->value = value;
    return true;
  }
  const auto it = added_.find(key);
  if (it == added_.end()) return false;
  it->second = value;
  return true;
}

namespace {

// How many leading bytes a and b share.
std::size_t shared_bytes(const char* a, std::size_t an, const char* b, std::size_t bn) {
  const std::size_t n = std::min(an, bn);
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The order of a and b, which share their first `shared` bytes.
int order_after(const char* a, std::size_t an, const char* b, std::size_t bn, std::size_t shared) {
  if (shared < an && shared < bn)
    return static_cast<uint8_t>(a[shared]) < static_cast<uint8_t>(b[shared]) ? -1 : 1;
  return an < bn ? -1 : (an == bn ? 0 : 1);
}

}  // namespace

// One pass over the stream, the added keys taken in where they belong. A
// record of the stream whose key before it is still the one before is
// copied as it is; only the records of added keys and of the keys right
// after them are made anew. Every 16th key becomes a head again.
void key_list::merge(const std::vector<added_entry>& more_keys) {
  std::size_t added_bytes = 0, longest = longest_;
  for (const auto& kv : more_keys) {
    added_bytes += kv.first.size() + 18;
    longest = std::max(longest, kv.first.size());
  }
  key_list merged;
  merged.reserve(size(), bytes_.size() + added_bytes + 18);
  merged.heads_.reserve(heads_.size() + heads_.size() / 8 + 64);
  key_bytes last_out, stream_key;  // the key written last, the next key of the stream
  last_out.reserve(longest);
  stream_key.reserve(longest);
  char* const out = last_out.data();
  char* const sk = stream_key.data();
  std::size_t out_len = 0, sk_len = 0;
  const std::size_t n = entries_.size();
  const uint8_t* p = bytes_.data();
  const uint8_t* record = p;  // where the next stream key's record starts
  std::size_t sk_lcp = 0, i = 0;
  bool after_stream_key = false;  // the key written last came from the stream, just before sk
  const auto decode = [&] {
    record = p;
    sk_lcp = read_count(p);
    const std::size_t tail = read_count(p);
    std::memcpy(sk + sk_lcp, p, tail);
    p += tail;
    sk_len = sk_lcp + tail;
  };
  // Writes a key's record (and its head) to merged; lcp is what it shares
  // with the key written before it.
  const auto write = [&](const char* key, std::size_t len, std::size_t lcp, const entry& e) {
    if (merged.entries_.size() % head_every == 0) {
      if (merged.head_at_.empty()) merged.head_at_.push_back(0);
      merged.heads_.insert(merged.heads_.end(), key, key + len);
      merged.head_at_.push_back(merged.heads_.size());
      merged.head_offset_.push_back(merged.bytes_.size());
      merged.head_lead_.push_back(lead_bytes(std::string_view(key, len)));
    }
    merged.put_count(lcp);
    merged.put_count(len - lcp);
    merged.bytes_.insert(merged.bytes_.end(), key + lcp, key + len);
    merged.entries_.push_back(e);
    std::memcpy(out + lcp, key + lcp, len - lcp);
    out_len = len;
  };
  if (n > 0) decode();
  auto more = more_keys.begin();
  while (i < n || more != more_keys.end()) {
    const bool from_stream =
        i < n && (more == more_keys.end() || std::string_view(sk, sk_len) < std::string_view(more->first));
    if (from_stream) {
      if (after_stream_key) {
        // The same neighbour as in the stream: the record is copied.
        const std::size_t tail = sk_len - sk_lcp;
        if (merged.entries_.size() % head_every == 0) {
          write(sk, sk_len, sk_lcp, entries_[i]);
        } else {
          merged.bytes_.insert(merged.bytes_.end(), record, p);
          merged.entries_.push_back(entries_[i]);
          std::memcpy(out + sk_lcp, sk + sk_lcp, tail);
          out_len = sk_len;
        }
      } else {
        write(sk, sk_len, merged.entries_.empty() ? 0 : shared_bytes(out, out_len, sk, sk_len), entries_[i]);
      }
      after_stream_key = true;
      if (++i < n) decode();
    } else {
      const std::string& key = more->first;
      write(key.data(), key.size(), merged.entries_.empty() ? 0 : shared_bytes(out, out_len, key.data(), key.size()),
            entry{0, more->second});
      after_stream_key = false;
      ++more;
    }
  }
  merged.longest_ = longest;
  // Reserved to within the added keys' counts: no shrinking copy.
  merged.nodes_valid_ = false;
  *this = std::move(merged);
}

uint64_t key_list::lead_bytes(std::string_view key) {
  uint64_t lead = 0;
  for (std::size_t i = 0; i < 8; ++i)
    lead = (lead << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0u);
  return lead;
}

bool key_list::find(std::string_view key, int32_t& value) const {
  if (const entry* e = find_in_stream(key)) {
    value = e->value;
    return true;
  }
  if (added_.empty()) return false;
  const auto it = added_.find(key);
  if (it == added_.end()) return false;
  value = it->second;
  return true;
}

const key_list::entry* key_list::find_in_stream(std::string_view want) const {
  const std::size_t n = entries_.size();
  if (n == 0 || want.size() > longest_) return nullptr;
  // A binary search over the heads' leading bytes (a sixteenth of the keys,
  // mostly in the caches), then a miss in bytes_ and one in entries_, loaded
  // together, where a walk of the nodes misses on about every byte of the
  // key. Keys are short: bytes are compared in place, without calls.
  const char* const w = want.data();
  const std::size_t wn = want.size();
  const std::size_t lo = first_head_not_below(want);
  const std::size_t heads = head_offset_.size();
  if (lo == 0) return head(0) == want ? &entries_[0] : nullptr;  // at or below the first key
  // Above head lo - 1 and below head lo (or head lo itself): the loads of
  // the block after head lo - 1 start before head lo is compared.
  std::size_t i = (lo - 1) * head_every;
  const std::size_t stop = std::min(n, i + head_every);
  const uint8_t* p = bytes_.data() + head_offset_[lo - 1];
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(entries_.data() + i);
  __builtin_prefetch(entries_.data() + stop - 1);
  if (lo < heads && head_lead_[lo] == lead_bytes(want) && head(lo) == want) return &entries_[lo * head_every];
  // Each key shares lcp bytes with the one before it; matched is how many
  // the one before shares with want, which it is below.
  const char* const h = heads_.data() + head_at_[lo - 1];
  const std::size_t hn = head_at_[lo] - head_at_[lo - 1];
  std::size_t matched = shared_bytes(h, hn, w, wn);
  read_count(p);  // past the head's own record: its lcp, its tail
  p += read_count(p);
  for (++i; i < stop; ++i) {
    const std::size_t lcp = read_count(p);
    const std::size_t tail = read_count(p);
    const char* const t = reinterpret_cast<const char*>(p);
    p += tail;
    // More shared with the key before than that key shares with want: it
    // differs from want where the key before does, and is below it too.
    if (lcp > matched) continue;
    // Less: it is above the key before where that one equals want.
    if (lcp < matched) return nullptr;
    const std::size_t more = shared_bytes(t, tail, w + lcp, wn - lcp);
    const int order = order_after(t, tail, w + lcp, wn - lcp, more);
    if (order == 0) return &entries_[i];
    if (order > 0) return nullptr;
    matched = lcp + more;
  }
  return nullptr;
}

std::size_t key_list::first_head_not_below(std::string_view prefix) const {
  const char* const w = prefix.data();
  const std::size_t wn = prefix.size();
  const uint64_t want_lead = lead_bytes(prefix);
  const uint64_t* const lead = head_lead_.data();
  // Head j is below prefix: told by the zero-padded leading bytes unless
  // they are the same; then the whole head is compared.
  const auto below = [&](std::size_t j) {
    const uint64_t l = lead[j];
    bool is_below = l < want_lead;
    if (__builtin_expect(l == want_lead, 0)) {
      const char* const h = heads_.data() + head_at_[j];
      const std::size_t hn = head_at_[j + 1] - head_at_[j];
      is_below = order_after(h, hn, w, wn, shared_bytes(h, hn, w, wn)) < 0;
    }
    return is_below;
  };
  std::size_t n = head_offset_.size();
  if (n == 0) return 0;
  // Without branches on the order, so that each step costs a load from the
  // caches rather than a misprediction; the two words the next step may
  // read are loaded ahead.
  std::size_t base = 0;
  while (n > 1) {
    const std::size_t half = n / 2;
    __builtin_prefetch(lead + base + half / 2);
    __builtin_prefetch(lead + base + half + half / 2);
    base = below(base + half) ? base + half : base;
    n -= half;
  }
  return base + (below(base) ? 1 : 0);
}

}  // namespace datrie::detail

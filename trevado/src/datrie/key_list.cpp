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
  }
  put_count(shared);
  put_count(key.size() - shared);
  bytes_.insert(bytes_.end(), key.begin() + static_cast<std::ptrdiff_t>(shared), key.end());
  entries_.push_back({static_cast<uint32_t>(node), value});
  last_.assign(key.begin(), key.end());
  longest_ = std::max(longest_, key.size());
}

void key_list::finish() {
  entries_.shrink_to_fit();
  bytes_.shrink_to_fit();
  heads_.shrink_to_fit();
  head_at_.shrink_to_fit();
  head_offset_.shrink_to_fit();
  last_.clear();
  last_.shrink_to_fit();
}

std::size_t key_list::memory_bytes() const {
  return entries_.capacity() * sizeof(entry) + bytes_.capacity() + heads_.capacity() +
         (head_at_.capacity() + head_offset_.capacity()) * sizeof(std::size_t) + last_.capacity();
}

std::size_t key_list::first_head_not_below(std::string_view prefix) const {
  std::size_t lo = 0, hi = head_offset_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (head(mid) < prefix)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace datrie::detail

/*
 * Maps each segment's number tokens to small integer ids, extracted on first request and cached
 * per side and segment. One string-to-id map serves both sides, so equal strings get equal ids.
 * Range concatenates the cached lists into a per-side scratch vector, and CountCommon counts
 * shared ids by merging two sorted lists.
 */
#include "align/number_token_cache.h"

#include <algorithm>

#include "align/number_tokens.h"

namespace concordel {

const std::vector<uint32_t>& NumberTokenCache::Segment(Side side, const SegmentRange& range,
                                                       int32_t i) {
  std::vector<Entry>& entries = segments_[side];
  if (entries.size() < range.spans->size()) entries.resize(range.spans->size());
  Entry& e = entries[static_cast<size_t>(i)];
  if (!e.filled) {
    for (std::u16string& token : ExtractNumberTokens(SegmentText(range.text, *range.spans, i))) {
      // A new token takes the map's size as its id, and a repeated token keeps its old one: "12",
      // "7", "12" on an empty map give 0, 1, 0, sorted to 0, 0, 1.
      auto [it, added] = ids_.try_emplace(std::move(token), static_cast<uint32_t>(ids_.size()));
      e.ids.push_back(it->second);
    }
    std::sort(e.ids.begin(), e.ids.end());
    e.filled = true;
  }
  return e.ids;
}

const std::vector<uint32_t>& NumberTokenCache::Range(Side side, const SegmentRange& range) {
  if (range.first == range.last) return Segment(side, range, range.first);
  std::vector<uint32_t>& joined = joined_[side];
  // The scratch vector is reused, so this overwrites the previous Range result for the same side.
  joined.clear();
  for (int32_t i = range.first; i <= range.last; ++i) {
    const std::vector<uint32_t>& ids = Segment(side, range, i);
    joined.insert(joined.end(), ids.begin(), ids.end());
  }
  std::sort(joined.begin(), joined.end());
  return joined;
}

int32_t NumberTokenCache::CountCommon(const std::vector<uint32_t>& a,
                                      const std::vector<uint32_t>& b) {
  int32_t count = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Advance past the smaller id; an equal pair counts once and consumes one of each, so {0,0,1}
    // and {0,2} share 1.
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++count;
      ++i;
      ++j;
    }
  }
  return count;
}

}  // namespace concordel

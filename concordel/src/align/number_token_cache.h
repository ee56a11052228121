// The number tokens of each segment, extracted once per alignment and kept
// as sorted ids, so that matching two candidates' tokens is a merge of two
// short arrays instead of string comparisons. Equal tokens get equal ids
// across both sides.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "align/align_types.h"

namespace concordel {

enum Side : int { kSource = 0, kTarget = 1 };

class NumberTokenCache {
 public:
  // The sorted token ids of segment i of the given side (extracted on the
  // first request). REQUIRES: 0 <= i < range.spans->size().
  const std::vector<uint32_t>& Segment(Side side, const SegmentRange& range, int32_t i);

  // The sorted token ids of segments range.first .. range.last, all of their
  // tokens together. The reference stays valid until the next call.
  const std::vector<uint32_t>& Range(Side side, const SegmentRange& range);

  // The size of the multiset intersection of two sorted id lists.
  static int32_t CountCommon(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

 private:
  struct Entry {
    bool filled = false;
    std::vector<uint32_t> ids;
  };
  std::unordered_map<std::u16string, uint32_t> ids_;
  std::vector<Entry> segments_[2];
  std::vector<uint32_t> joined_[2];
};

}  // namespace concordel

#include "store/extinfo.h"

#include <cstring>

namespace double_array_trie {
namespace {

uint32_t read_u32le(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

const char* dat_extinfo::record_of(int32_t v) const {
  if (v < 0 || static_cast<uint32_t>(v) >= offset_count || offsets.empty() || records.empty()) {
    return nullptr;
  }
  const int32_t r = offsets[static_cast<std::size_t>(v)];
  if (r < 0 || static_cast<uint32_t>(r) >= record_count) return nullptr;
  return records.data() + static_cast<std::size_t>(r) * kExtRecordSize;
}

std::shared_ptr<dat_extinfo> parse_extinfo(const unsigned char* data, std::size_t length) {
  // Every size is checked against what is left before anything is copied.
  std::size_t pos = 0;
  auto take = [&](std::size_t n) -> const unsigned char* {
    if (length - pos < n) return nullptr;
    const unsigned char* p = data + pos;
    pos += n;
    return p;
  };
  const unsigned char* p = take(4);
  if (p == nullptr) return nullptr;
  auto info = std::make_shared<dat_extinfo>();
  info->size1 = read_u32le(p);
  const unsigned char* offsets = take(info->size1);
  if (offsets == nullptr) return nullptr;
  p = take(4);
  if (p == nullptr) return nullptr;
  info->size2 = read_u32le(p);
  const unsigned char* records = take(info->size2);
  if (records == nullptr) return nullptr;

  info->offset_count = info->size1 / 4;
  info->record_count = static_cast<uint32_t>(info->size2 / kExtRecordSize);
  // Without a record no entry can name one: a table of any size (a sparse
  // file's zeros) is then not copied, and every value has no record.
  if (info->record_count == 0) return info;
  info->offsets.resize(info->offset_count);
  for (uint32_t i = 0; i < info->offset_count; ++i) {
    info->offsets[i] = static_cast<int32_t>(read_u32le(offsets + 4 * std::size_t{i}));
  }
  info->records.assign(records, records + std::size_t{info->record_count} * kExtRecordSize);
  return info;
}

}  // namespace double_array_trie

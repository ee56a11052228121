// Extra-information tables: the <n>.ext files of a dictionary. A file holds
// an offset table (value -> record index) and an area of 2,048-byte records
// whose content is opaque to the store; see docs/dictionary_files.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace double_array_trie {

inline constexpr std::size_t kExtRecordSize = 2048;

struct dat_extinfo {
  std::vector<int32_t> offsets;  // entry v: record index of value v, -1 for none
  std::vector<char> records;     // record_count * kExtRecordSize bytes
  uint32_t offset_count = 0;     // size1 / 4
  uint32_t record_count = 0;     // size2 / 2048
  uint32_t size1 = 0;
  uint32_t size2 = 0;

  // The record of value v, or null when v has none.
  const char* record_of(int32_t v) const;
};

// Parses the bytes of an .ext file. Null when the declared sizes do not fit
// in the bytes present: nothing is read beyond length.
std::shared_ptr<dat_extinfo> parse_extinfo(const unsigned char* data, std::size_t length);

// Maps and parses the file. Null when it cannot be mapped (its message is
// printed on standard output) or does not hold what it declares.
std::shared_ptr<dat_extinfo> read_extinfo_file(const std::string& path);

}  // namespace double_array_trie

/*
 * Maps the .ext file and hands its bytes to parse_extinfo, which copies what it keeps. That lets
 * the mapping be closed before the result is returned. Any failure yields null.
 */
#include <cstdio>
#include <exception>

#include "memmap/memmap.h"
#include "store/extinfo.h"

namespace double_array_trie {

std::shared_ptr<dat_extinfo> read_extinfo_file(const std::string& path) {
  memmap::mapping file;
  try {
    const auto [data, length] = file.open_for_read(path);
    auto info = parse_extinfo(reinterpret_cast<const unsigned char*>(data), length);
    file.close_mapping();
    return info;
  } catch (const std::bad_alloc&) {
    return nullptr;  // a copy could not be allocated
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return nullptr;
  }
}

}  // namespace double_array_trie

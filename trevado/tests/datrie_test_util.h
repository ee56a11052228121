// Helpers shared by the trie and memmap tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datrie/da.h"
#include "kestrin_test.h"

namespace datrie::test {

using temp_dir = kestrin::test::TempDir;

inline std::string read_bytes(const std::string& path) { return kestrin::test::ReadFile(path); }

inline void write_bytes(const std::string& path, const std::string& bytes) {
  kestrin::test::WriteFile(path, bytes);
}

// The layout of an untouched trie of `blocks` blocks: the root {0, -1} and,
// in every block, one ring of free nodes in index order.
inline std::vector<datrie::node> ring_layout(std::size_t blocks) {
  std::vector<datrie::node> a(blocks * 256);
  for (std::size_t k = 0; k < blocks; ++k) {
    const int32_t s = static_cast<int32_t>(k * 256);
    for (int32_t i = s; i < s + 256; ++i) a[i] = {-(i - 1), -(i + 1)};
    a[s] = {-(s + 255), -(s + 1)};
    a[s + 255].check = -s;
  }
  a[0] = {0, -1};
  a[1].base = -255;
  a[255].check = -1;
  return a;
}

// Little-endian bytes of a node array, as a saved file holds them.
inline std::string to_file_bytes(const std::vector<datrie::node>& a) {
  std::string out;
  out.reserve(a.size() * 8);
  for (const auto& n : a) {
    for (int32_t v : {n.base, n.check}) {
      const auto u = static_cast<uint32_t>(v);
      for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
  }
  return out;
}

inline std::vector<datrie::node> from_file_bytes(const std::string& bytes) {
  std::vector<datrie::node> a(bytes.size() / 8);
  auto word = [&](std::size_t at) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(bytes[at + i]);
    return static_cast<int32_t>(u);
  };
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = {word(8 * i), word(8 * i + 4)};
  return a;
}

}  // namespace datrie::test

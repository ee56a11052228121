// The benchmark keys written by bench/trevado-trie/prepare, shared by the
// trie and the search benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench_keys {

// The keys in import order, from path or else TREVADO_BENCH_KEYS or else
// the build folder's keys.txt; ends the program when there are none.
inline std::vector<std::string> read(const char* path = nullptr) {
  if (path == nullptr) path = std::getenv("TREVADO_BENCH_KEYS");
  if (path == nullptr) path = TREVADO_BENCH_DEFAULT_KEYS;
  std::vector<std::string> keys;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) keys.push_back(line);
  if (keys.empty()) {
    std::fprintf(stderr, "no keys in %s: run bench/trevado-trie/prepare first\n", path);
    std::exit(1);
  }
  return keys;
}

// The keys copied in a fixed shuffled lookup order, so that every side reads
// its queries from memory laid out the same way and the lookups, not the
// string reads, are what is timed.
inline std::vector<std::string> in_lookup_order(const std::vector<std::string>& keys) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 rng(42);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<std::string> shuffled;
  shuffled.reserve(order.size());
  for (std::size_t i : order) shuffled.push_back(keys[i]);
  return shuffled;
}

}  // namespace bench_keys

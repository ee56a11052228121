// Fuzz target for the trie: node-array files from arbitrary bytes, and
// insertions checked against std::map.
//
// The first input byte picks a mode:
//   0  the rest is a node-array file: open it, and when it is accepted run
//      lookups, enumerations and updates over it, save it and open it again;
//   1  the rest is a list of keys (split at zero bytes): insert them into a
//      fresh trie and compare every answer with std::map, through a
//      save/open round trip;
//   2  like 1, then the saved file is damaged at positions taken from the
//      input before mode 0 runs on it, which reaches deep into open();
//   3  half the keys inserted, the sorted key copy built, then the rest
//      inserted, each followed by an exact match and a listing of values
//      checked against std::map, the new keys taken in now and then.
// Anything that open() accepts must never lead outside the array (ASan), and
// a trie that open() accepted must write a file that open() accepts again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "datrie/da.h"

namespace {

constexpr std::size_t max_input = 1 << 16;

const std::string& scratch(int which) {
  static const std::string names[2] = {
      "/tmp/datrie_fuzz_" + std::to_string(::getpid()) + "_in.trie",
      "/tmp/datrie_fuzz_" + std::to_string(::getpid()) + "_out.trie",
  };
  return names[which];
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "datrie_fuzz: %s\n", what);
    std::abort();
  }
}

std::vector<std::string> split_keys(const uint8_t* data, std::size_t size) {
  std::vector<std::string> keys;
  std::string k;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (!k.empty()) keys.push_back(k);
      k.clear();
    } else {
      k.push_back(static_cast<char>(data[i]));
    }
  }
  if (!k.empty()) keys.push_back(k);
  return keys;
}

void run_on_file(const std::string& bytes, const uint8_t* probe, std::size_t probe_size) {
  write_file(scratch(0), bytes);
  datrie::da t;
  const int opened = t.open(scratch(0));
  std::remove(scratch(0).c_str());
  if (opened != 0) return;
  const auto keys = split_keys(probe, probe_size);
  for (const auto& k : keys) {
    t.exact_match(k.data(), k.size());
    std::size_t from = static_cast<uint8_t>(k[0]) * 97u, pos = 0;
    t.find(k.data(), k.size(), from, pos);
  }
  const std::size_t n = t.num_keys();
  std::vector<datrie::key_result> out(n);
  check(t.dump(out.data(), n) == n, "dump disagrees with num_keys");
  for (const auto& r : out) t.key_at(r.node, r.length);
  for (const auto& k : keys) t.predict(k.data(), k.size() / 2, out.data(), out.size());
  for (const auto& k : keys) t.update(k.data(), k.size(), 1);
  check(t.block_lists_problem_for_testing() == nullptr, "block lists inconsistent after updates");
  check(t.save(scratch(1)) == 0, "save failed");
  datrie::da again;
  check(again.open(scratch(1)) == 0, "an accepted trie wrote a file that open() refuses");
  std::remove(scratch(1).c_str());
}

void run_on_keys(const std::vector<std::string>& keys, bool damage, const uint8_t* data, std::size_t size) {
  datrie::da t;
  std::map<std::string, int32_t> model;
  int32_t next = 1;
  for (const auto& k : keys) {
    auto it = model.find(k);
    check(t.exact_match(k.data(), k.size()) == (it == model.end() ? -1 : it->second), "lookup before insert");
    if (it == model.end()) {
      t.update(k.data(), k.size(), next);
      model.emplace(k, next++);
    }
  }
  check(t.block_lists_problem_for_testing() == nullptr, "block lists inconsistent");
  check(t.save(scratch(1)) == 0, "save failed");
  std::string bytes = read_file(scratch(1));
  if (!damage) {
    datrie::da loaded;
    check(loaded.open(scratch(1)) == 0, "own file refused");
    std::remove(scratch(1).c_str());
    check(loaded.num_keys() == model.size(), "num_keys after open");
    std::vector<datrie::key_result> out(model.size());
    check(loaded.dump(out.data(), out.size()) == model.size(), "dump count");
    for (const auto& [k, v] : model) check(loaded.exact_match(k.data(), k.size()) == v, "lookup after open");
    std::vector<std::string> dumped;
    for (const auto& r : out) dumped.push_back(loaded.key_at(r.node, r.length));
    // std::string compares bytes as unsigned, the trie's order.
    std::size_t j = 0;
    for (const auto& [k, v] : model) check(dumped[j++] == k && out[j - 1].value == v, "dump differs from the model");
    return;
  }
  std::remove(scratch(1).c_str());
  // Damage: each 5-byte group of the input tail is a position and a mask.
  for (std::size_t i = 0; i + 5 <= size && !bytes.empty(); i += 5) {
    uint32_t at;
    std::memcpy(&at, data + i, 4);
    bytes[at % bytes.size()] ^= static_cast<char>(data[i + 4]);
  }
  run_on_file(bytes, data, size);
}

void run_with_copy(const std::vector<std::string>& keys) {
  datrie::da t;
  std::map<std::string, int32_t> model;
  int32_t next = 1;
  const auto insert = [&](const std::string& k) {
    if (model.count(k) != 0) return;
    t.update(k.data(), k.size(), next);
    model.emplace(k, next++);
  };
  for (std::size_t i = 0; i < keys.size() / 2; ++i) insert(keys[i]);
  t.index_keys();
  for (std::size_t i = keys.size() / 2; i < keys.size(); ++i) {
    const std::string& k = keys[i];
    insert(k);
    if (i % 3 == 0) t.settle_keys();
    check(t.exact_match(k.data(), k.size()) == model.at(k), "lookup with the sorted copy");
    const std::string prefix = k.substr(0, k.size() / 2);
    auto it = model.lower_bound(prefix);
    const auto below = [&] { return it != model.end() && it->first.compare(0, prefix.size(), prefix) == 0; };
    bool same = true;
    t.predict_values(prefix.data(), prefix.size(), [&](int32_t value, std::string_view bytes) {
      same = same && below() && std::string_view(it->first).substr(prefix.size()) == bytes && it->second == value;
      if (it != model.end()) ++it;
      return true;
    });
    check(same && !below(), "value listing with the sorted copy");
  }
  check(t.num_keys() == model.size(), "num_keys with the sorted copy");
  check(t.block_lists_problem_for_testing() == nullptr, "block lists inconsistent with the sorted copy");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // open() and save() report refusals on standard output; millions of them
  // would drown the fuzzer's own output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1 || size > max_input) return 0;
  const uint8_t mode = data[0] % 4;
  ++data;
  --size;
  if (mode == 3) {
    run_with_copy(split_keys(data, size));
  } else if (mode == 0) {
    run_on_file(std::string(reinterpret_cast<const char*>(data), size), data, size > 256 ? 256 : size);
  } else {
    // Keys come from the first part, damage positions from the second.
    const std::size_t split = mode == 2 ? size / 2 : size;
    run_on_keys(split_keys(data, split), mode == 2, data + split, size - split);
  }
  return 0;
}

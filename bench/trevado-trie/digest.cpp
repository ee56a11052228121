// Prints digests of everything the trie's enumerations hand out for the
// benchmark keys: predict(), predict_keys() and dump() on a trie built by
// insertion and on the same trie saved and opened again, each enumeration
// run twice in a row (the second run after the first has listed enough keys
// for the trie to keep its sorted key list), then again after one more key.
// Two builds of the trie code must print the same lines.
//
//   build/bench/trevado-trie/trevado_trie_digest [keys.txt]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_keys.h"
#include "datrie/da.h"

namespace {

// FNV-1a, 64 bits.
struct digest {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
};

void add_key(digest& d, const datrie::key_result& k) {
  d.add(k.value);
  d.add(static_cast<uint64_t>(k.length));
  d.add(static_cast<uint64_t>(k.node));
}

std::vector<std::string> prefixes_of(const std::vector<std::string>& keys) {
  std::vector<std::string> p = {""};
  for (std::size_t i = 0; i < keys.size(); i += 7) {
    const std::string& k = keys[i];
    if (i % 700 == 0) p.push_back(k.substr(0, 1 + i % 3));  // thousands of keys each
    p.push_back(k.substr(0, k.size() / 2));
    p.push_back(k);
    p.push_back(k + "~");
    p.push_back(k.substr(0, k.size() - 1) + "\x01");
  }
  return p;
}

void print_digests(const char* what, datrie::da& t, const std::vector<std::string>& prefixes) {
  std::vector<datrie::key_result> out(t.num_keys() + 1), few(3);
  for (int round = 0; round < 2; ++round) {
    digest p, pk, pf, du;
    uint64_t listed = 0;
    for (const auto& pre : prefixes) {
      const std::size_t n = t.predict(pre.data(), pre.size(), out.data(), out.size());
      p.add(static_cast<uint64_t>(n));
      for (std::size_t i = 0; i < n && i < out.size(); ++i) add_key(p, out[i]);
      const std::size_t m = t.predict(pre.data(), pre.size(), few.data(), few.size());
      pf.add(static_cast<uint64_t>(m));
      for (std::size_t i = 0; i < m && i < few.size(); ++i) add_key(pf, few[i]);
      std::size_t seen = 0;
      const std::size_t v = t.predict_keys(pre.data(), pre.size(), [&](const datrie::key_result& k, std::string_view b) {
        add_key(pk, k);
        pk.add(b.data(), b.size());
        return ++seen < 1000;  // also stops some walks early
      });
      pk.add(static_cast<uint64_t>(v));
      listed += n;
    }
    const std::size_t n = t.dump(out.data(), out.size());
    du.add(static_cast<uint64_t>(n));
    for (std::size_t i = 0; i < n; ++i) add_key(du, out[i]);
    std::printf("%s round %d: keys %zu listed %llu predict %016llx predict-capacity-3 %016llx predict_keys %016llx dump %016llx\n",
                what, round, n, static_cast<unsigned long long>(listed), static_cast<unsigned long long>(p.h),
                static_cast<unsigned long long>(pf.h), static_cast<unsigned long long>(pk.h),
                static_cast<unsigned long long>(du.h));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> keys = bench_keys::read(argc > 1 ? argv[1] : nullptr);
  const std::vector<std::string> prefixes = prefixes_of(keys);
  datrie::da built;
  int32_t v = 1;
  for (const auto& k : keys) built.update(k.data(), k.size(), v++);
  print_digests("built", built, prefixes);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("trevado_trie_digest_" + std::to_string(v) + ".trie")).string();
  if (built.save(file) != 0) return 1;
  datrie::da opened;
  if (opened.open(file) != 0) return 1;
  std::filesystem::remove(file);
  print_digests("opened", opened, prefixes);
  // One more key: what was listed before is stale now.
  for (datrie::da* t : {&built, &opened}) t->update("zzz digest", 10, 12345);
  print_digests("built+1", built, prefixes);
  print_digests("opened+1", opened, prefixes);
  return 0;
}

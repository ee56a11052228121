// The dictionary's search exports against marisa on the benchmark keys:
// datrie_dict_prefixsearch against marisa's predictive search (up to 512 and
// up to 16 results a prefix, also right after a datrie_dict_add) and
// datrie_dict_exactsearch against marisa's lookup (on a handle that has only
// loaded, and after the listings), all on a dictionary loaded from disk, and
// the heap each side holds after that load and the time it takes. Both sides
// are timed in processor time of the process, interleaved, and each row
// prints its ratio, goal and whether it is met.
//
//   bench/trevado-trie/prepare && build/bench/trevado-trie/trevado_search_bench [rounds]
#include <malloc.h>
#include <marisa.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_keys.h"
#include "trevado.h"

namespace {

struct corpus {
  std::vector<std::string> keys;      // import order
  std::vector<std::string> shuffled;  // lookup order
  std::vector<std::string> prefixes;  // 1-3 characters of random keys
};

// Bytes of the first `chars` UTF-8 characters of s.
std::string first_chars(const std::string& s, std::size_t chars) {
  std::size_t i = 0;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return s.substr(0, i);
}

corpus load_corpus() {
  corpus c;
  c.keys = bench_keys::read();
  c.shuffled = bench_keys::in_lookup_order(c.keys);
  // Whole characters, so that both sides list the same keys: a short English
  // prefix lists thousands, a Chinese character a few hundred.
  for (std::size_t i = 0; i < std::min<std::size_t>(2000, c.shuffled.size()); ++i)
    c.prefixes.push_back(first_chars(c.shuffled[i], 1 + i % 3));
  return c;
}

std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Calls pass() until at least `seconds` of processor time have gone; returns
// passes per second.
double passes_per_second(double seconds, const std::function<void()>& pass) {
  const double start = cpu_seconds();
  std::size_t passes = 0;
  do {
    pass();
    ++passes;
  } while (cpu_seconds() - start < seconds);
  return static_cast<double>(passes) / (cpu_seconds() - start);
}

// Median of the rates of `rounds` interleaved runs of each side, after
// `warm_up` untimed passes of each (whose rate on our side is kept too).
struct row_result {
  double ours, theirs, ours_warm_up;
};
row_result interleaved(int rounds, int warm_up, const std::function<void()>& ours,
                       const std::function<void()>& theirs) {
  const double start = cpu_seconds();
  for (int i = 0; i < warm_up; ++i) ours();
  const double ours_warm_up = warm_up / (cpu_seconds() - start);
  for (int i = 0; i < warm_up; ++i) theirs();
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    a.push_back(passes_per_second(0.4, ours));
    b.push_back(passes_per_second(0.4, theirs));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {a[a.size() / 2], b[b.size() / 2], ours_warm_up};
}

void print_row(const char* task, const char* peer, double ours, double theirs, double unit, const char* per,
               double goal) {
  const double r = ours / theirs;
  std::printf("  %-24s vs %-9s %12.0f vs %12.0f %s   ratio %6.2fx   goal >= %gx  %s\n", task, peer, ours * unit,
              theirs * unit, per, r, goal, goal > 0 ? (r >= goal ? "met" : "NOT met") : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const corpus c = load_corpus();
  const double n = static_cast<double>(c.keys.size());
  const std::string dir =
      std::filesystem::temp_directory_path() / ("trevado_search_bench_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);

  // The dictionary: the keys added in import order, flushed, then loaded
  // into a fresh handle.
  {
    datrie_dict_t d = datrie_dict_create(-1, dir.c_str());
    for (const auto& k : c.keys) datrie_dict_add(d, k.c_str(), nullptr, 0);
    datrie_dict_flush(d);
    datrie_dict_delete(d);
  }
  std::vector<datrie_term_result> out(512);
  const std::size_t start = heap_in_use();
  const double load_start = cpu_seconds();
  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  if (datrie_dict_load(dict) != 0) {
    std::fprintf(stderr, "cannot load %s\n", dir.c_str());
    return 1;
  }
  const double trevado_load = cpu_seconds() - load_start;
  const std::size_t trevado_bytes = heap_in_use() - start;

  marisa::Trie built;
  {
    marisa::Keyset keyset;
    for (const auto& k : c.keys) keyset.push_back(k.data(), k.size());
    built.build(keyset);
    built.save((dir + "/marisa.bin").c_str());
    built.clear();
  }
  const std::size_t before = heap_in_use();
  const double marisa_load_start = cpu_seconds();
  marisa::Trie mt;
  mt.load((dir + "/marisa.bin").c_str());
  const double marisa_load = cpu_seconds() - marisa_load_start;
  marisa::Agent agent;
  const std::size_t marisa_bytes = heap_in_use() - before;
  std::size_t listed[2] = {0, 0};
  auto prefix_pass = [&](int max) {
    std::size_t total = 0;
    for (const auto& p : c.prefixes) total += datrie_dict_prefixsearch(dict, p.c_str(), out.data(), max);
    listed[max == 512 ? 0 : 1] = total;
  };
  std::size_t peer_bytes = 0;
  auto marisa_prefix_pass = [&](int max) {
    for (const auto& p : c.prefixes) {
      agent.set_query(p.data(), p.size());
      for (int i = 0; i < max && mt.predictive_search(agent); ++i) {
        peer_bytes += agent.key().length() + agent.key().id() + static_cast<unsigned char>(agent.key().ptr()[0]);
      }
    }
  };
  datrie_exact_result exact;
  std::size_t found = 0;
  auto exact_pass_on = [&](datrie_dict_t aDict) {
    found = 0;
    for (const auto& k : c.shuffled) found += datrie_dict_exactsearch(aDict, k.c_str(), &exact);
  };
  auto exact_pass = [&] { exact_pass_on(dict); };
  int64_t sum = 0;
  auto marisa_exact_pass = [&] {
    for (const auto& k : c.shuffled) {
      agent.set_query(k.data(), k.size());
      if (mt.lookup(agent)) sum += agent.key().id();
    }
  };

  // Exact search on a handle that has only loaded, as a caller who only
  // looks terms up has it: from the sorted key copy built with the load.
  datrie_dict_t fresh = datrie_dict_create(-1, dir.c_str());
  if (datrie_dict_load(fresh) != 0) {
    std::fprintf(stderr, "cannot load %s\n", dir.c_str());
    return 1;
  }
  const row_result ex_fresh = interleaved(rounds, 1, [&] { exact_pass_on(fresh); }, marisa_exact_pass);
  datrie_dict_delete(fresh);

  // The first passes of the dictionary, timed apart: with the copy built at
  // the load they list from it at once.
  const row_result p512 = interleaved(rounds, 2, [&] { prefix_pass(512); }, [&] { marisa_prefix_pass(512); });
  const row_result p16 = interleaved(rounds, 1, [&] { prefix_pass(16); }, [&] { marisa_prefix_pass(16); });
  const row_result ex = interleaved(rounds, 1, exact_pass, marisa_exact_pass);
  const std::size_t trevado_searched_bytes = heap_in_use() - start - marisa_bytes;

  // Prefix search right after an add: each pass adds a new term and then
  // lists every prefix, so each is the first listing after a change. The
  // first add of a loaded handle also copies its node array and rebuilds its
  // links; that one is timed apart.
  std::size_t added = 0;
  const std::size_t before_add = heap_in_use();
  const double first_add_start = cpu_seconds();
  datrie_dict_add(dict, "zz added 0", nullptr, 0);
  const double first_add = cpu_seconds() - first_add_start;
  const std::size_t first_add_bytes = heap_in_use() - before_add;
  auto add_then_prefix_pass = [&] {
    const std::string term = "zz added " + std::to_string(++added);
    datrie_dict_add(dict, term.c_str(), nullptr, 0);
    prefix_pass(512);
  };
  const row_result p512_add = interleaved(rounds, 1, add_then_prefix_pass, [&] { marisa_prefix_pass(512); });

  const double prefixes = static_cast<double>(c.prefixes.size()), keys = static_cast<double>(c.shuffled.size());
  std::printf("\nTrevado search exports against marisa, %zu keys, dictionary loaded from disk, median of %d "
              "interleaved runs (processor time)\n",
              c.keys.size(), rounds);
  std::printf("  prefixes: %zu of 1-3 characters; up to 512 results list %zu keys a pass, up to 16 list %zu\n",
              c.prefixes.size(), listed[0], listed[1]);
  print_row("prefixsearch, 512", "marisa", p512.ours, p512.theirs, prefixes, "prefixes/s", 1);
  std::printf("  (the first two passes of up to 512 results ran at %.0f prefixes/s)\n", p512.ours_warm_up * prefixes);
  print_row("prefixsearch, 16", "marisa", p16.ours, p16.theirs, prefixes, "prefixes/s", 1);
  print_row("prefixsearch after add", "marisa", p512_add.ours, p512_add.theirs, prefixes, "prefixes/s", 1);
  std::printf("  (up to 512 results, each pass right after a datrie_dict_add; the first pass ran at %.0f prefixes/s;\n"
              "   the handle's first add took %.1f ms and %.1f bytes/key more memory)\n",
              p512_add.ours_warm_up * prefixes, first_add * 1e3, static_cast<double>(first_add_bytes) / n);
  std::printf("  exactsearch: %zu of %zu shuffled keys found\n", found, c.shuffled.size());
  print_row("exactsearch, loaded only", "marisa", ex_fresh.ours, ex_fresh.theirs, keys, "lookups/s ", 1.5);
  std::printf("  (on a handle that has only loaded; its first pass ran at %.0f lookups/s)\n", ex_fresh.ours_warm_up * keys);
  print_row("exactsearch", "marisa", ex.ours, ex.theirs, keys, "lookups/s ", 1.5);
  std::printf("  (after the prefix listings above)\n");
  std::printf("  load from disk: trevado %.1f ms, marisa %.1f ms (processor time)\n", trevado_load * 1e3,
              marisa_load * 1e3);
  std::printf("  memory after a load from disk: trevado %.1f bytes/key, marisa %.1f bytes/key\n",
              static_cast<double>(trevado_bytes) / n, static_cast<double>(marisa_bytes) / n);
  std::printf("  memory after the searches above: trevado %.1f bytes/key\n",
              static_cast<double>(trevado_searched_bytes) / n);
  std::printf("  (trevado writes a %zu-byte record a key, its info zero-filled; marisa's side only reads each key's\n"
              "   bytes and id)\n",
              sizeof(datrie_term_result));
  if (sum + peer_bytes == 42) std::printf(" ");  // keeps marisa's results
  datrie_dict_delete(dict);
  std::filesystem::remove_all(dir);
  return 0;
}

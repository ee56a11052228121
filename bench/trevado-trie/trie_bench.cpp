// datrie::da against libdatrie and marisa on the same keys: build, exact
// lookup of shuffled keys, prefix enumeration, file size and heap memory.
// Prints each figure with its ratio to the peers after the benchmark table.
//
//   bench/trevado-trie/prepare && build/bench/trevado-trie/trevado_trie_bench
#include <benchmark/benchmark.h>
#include <datrie/trie.h>
#include <malloc.h>
#include <marisa.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench_keys.h"
#include "datrie/da.h"

namespace {

// Filled once by data(); prefixes and typed are cut from the shuffled keys, and the two AlphaChar
// forms hold the same keys as keys and shuffled, one zero-terminated vector per key.
struct corpus {
  std::vector<std::string> keys;          // import order
  std::vector<std::string> shuffled;      // lookup order
  std::vector<std::string> prefixes;      // short: 1-3 bytes, thousands of keys each
  std::vector<std::string> typed;         // half a key, as typed into a search box
  std::vector<std::vector<AlphaChar>> alpha_keys, alpha_shuffled;  // libdatrie's form
};

// Widens each byte, read as unsigned, into its own AlphaChar and ends the vector with 0, so
// libdatrie is given the same byte sequence as the other tries; for example "ab" becomes {'a',
// 'b', 0}.
std::vector<AlphaChar> to_alpha(const std::string& s) {
  std::vector<AlphaChar> a;
  for (unsigned char c : s) a.push_back(c);
  a.push_back(0);
  return a;
}

// The corpus lives in a function-local static that a lambda fills on the first call; every later
// call returns that same object, so the key file is read only once.
const corpus& data() {
  static const corpus c = [] {
    corpus c;
    c.keys = bench_keys::read();
    // libdatrie's forms are built in lookup order too.
    c.shuffled = bench_keys::in_lookup_order(c.keys);
    // Prefixes of one to three bytes taken from random keys: a few list
    // thousands of keys, most a few dozen.
    for (std::size_t i = 0; i < std::min<std::size_t>(2000, c.shuffled.size()); ++i) {
      const std::string& k = c.shuffled[i];
      // The length cycles through 1, 2 and 3 bytes with i (i = 5 gives 3 bytes), counted in bytes
      // rather than characters, and is capped at the key's own length.
      c.prefixes.push_back(k.substr(0, std::min<std::size_t>(k.size(), 1 + i % 3)));
    }
    // At most 50,000 typed prefixes, taken from the end of the shuffled order, so they come from
    // different keys than the short prefixes as long as there are more than 52,000 keys.
    for (std::size_t i = 0; i < std::min<std::size_t>(50000, c.shuffled.size()); ++i) {
      const std::string& k = c.shuffled[c.shuffled.size() - 1 - i];
      // Half the key, but never less than 3 bytes: a 10-byte key gives 5 bytes and a 4-byte key
      // gives 3, while substr clamps keys shorter than 3 to their whole length.
      c.typed.push_back(k.substr(0, std::max<std::size_t>(3, k.size() / 2)));
    }
    // One form in import order for building and one in lookup order for retrieval, mirroring keys
    // and shuffled so libdatrie does the same work in the same order.
    for (const auto& k : c.keys) c.alpha_keys.push_back(to_alpha(k));
    for (const auto& k : c.shuffled) c.alpha_shuffled.push_back(to_alpha(k));
    return c;
  }();
  return c;
}

// Heap bytes in use (small chunks plus mmapped large ones).
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Each key is stored with its import position plus one (1, 2, 3, ...), and libdatrie gets the same
// values, so lookup sums from the two should match; a new trie is made on every call.
std::unique_ptr<datrie::da> build_trevado() {
  auto t = std::make_unique<datrie::da>();
  int32_t v = 1;
  for (const auto& k : data().keys) t->update(k.data(), k.size(), v++);
  return t;
}

// Lets unique_ptr release a libdatrie Trie through trie_free.
struct libdatrie_deleter {
  void operator()(Trie* t) const { trie_free(t); }
};
using libdatrie_ptr = std::unique_ptr<Trie, libdatrie_deleter>;

libdatrie_ptr build_libdatrie() {
  AlphaMap* am = alpha_map_new();
  // The range 1 to 255 covers every byte to_alpha can yield apart from its 0 terminator.
  alpha_map_add_range(am, 1, 255);
  libdatrie_ptr t(trie_new(am));
  alpha_map_free(am);
  TrieData v = 1;
  for (const auto& k : data().alpha_keys) trie_store(t.get(), k.data(), v++);
  return t;
}

// marisa builds in a single pass from the whole keyset; lookups then report marisa's own key ids
// and not import positions.
std::unique_ptr<marisa::Trie> build_marisa() {
  marisa::Keyset keyset;
  for (const auto& k : data().keys) keyset.push_back(k.data(), k.size());
  auto t = std::make_unique<marisa::Trie>();
  t->build(keyset);
  return t;
}

// Built once for the lookup and enumeration benchmarks.
datrie::da& trevado() {
  // Built on the first call, which happens in the first benchmark that needs it and before that
  // benchmark's timed loop; all later benchmarks share this one trie.
  static auto t = build_trevado();
  return *t;
}
Trie* libdatrie() {
  static auto t = build_libdatrie();
  return t.get();
}
marisa::Trie& marisa_trie() {
  static auto t = build_marisa();
  return *t;
}

// Multiplies iterations by the keys handled in each, so Google Benchmark's items_per_second is a
// rate in keys per second, which is what rate_reporter collects.
void keys_processed(benchmark::State& state, std::size_t per_iteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * per_iteration));
}

// --- build ---------------------------------------------------------------

void build_trevado_bm(benchmark::State& state) {
  // The returned trie is a temporary, so it is destroyed inside the loop and freeing it is timed
  // together with the build.
  for (auto _ : state) benchmark::DoNotOptimize(build_trevado());
  keys_processed(state, data().keys.size());
}
void build_libdatrie_bm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_libdatrie());
  keys_processed(state, data().keys.size());
}
void build_marisa_bm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_marisa());
  keys_processed(state, data().keys.size());
}

// --- exact lookup --------------------------------------------------------

void lookup_trevado_bm(benchmark::State& state) {
  auto& t = trevado();
  for (auto _ : state) {
    int64_t sum = 0;
    // Summing the returned values gives the loop a result that DoNotOptimize can keep, so the
    // lookups are not dropped.
    for (const auto& k : data().shuffled) sum += t.exact_match(k.data(), k.size());
    benchmark::DoNotOptimize(sum);
  }
  keys_processed(state, data().shuffled.size());
}
void lookup_libdatrie_bm(benchmark::State& state) {
  Trie* t = libdatrie();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& k : data().alpha_shuffled) {
      // d is added to the sum only when trie_retrieve reports the key as found.
      TrieData d = 0;
      if (trie_retrieve(t, k.data(), &d)) sum += d;
    }
    benchmark::DoNotOptimize(sum);
  }
  keys_processed(state, data().shuffled.size());
}
void lookup_marisa_bm(benchmark::State& state) {
  auto& t = marisa_trie();
  marisa::Agent agent;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& k : data().shuffled) {
      agent.set_query(k.data(), k.size());
      if (t.lookup(agent)) sum += agent.key().id();
    }
    benchmark::DoNotOptimize(sum);
  }
  keys_processed(state, data().shuffled.size());
}

// --- prefix enumeration (each key listed with its bytes) -----------------
//
// Every side walks the same prefixes and hands each key's bytes and length
// to the loop; the count of listed keys and of their bytes is kept.

std::size_t predicted_total[2] = {0, 0};

// Argument 0 picks the short prefixes and 1 the typed ones; the same number indexes
// predicted_total.
const std::vector<std::string>& prefix_set(const benchmark::State& state) {
  return state.range(0) == 0 ? data().prefixes : data().typed;
}

// Lists every key below each prefix with its bytes; returns their number.
std::size_t predict_all(datrie::da& t, const std::vector<std::string>& prefixes, std::size_t& bytes) {
  std::size_t listed = 0;
  for (const auto& p : prefixes) {
    // The callback adds each key's length to bytes and returns true; listed adds up the counts
    // that predict_keys returns.
    listed += t.predict_keys(p.data(), p.size(), [&](const datrie::key_result&, std::string_view key) {
      benchmark::DoNotOptimize(key.data());
      bytes += key.size();
      return true;
    });
  }
  return listed;
}

void predict_trevado_bm(benchmark::State& state) {
  auto& t = trevado();
  std::size_t listed = 0, bytes = 0;
  for (auto _ : state) {
    listed = predict_all(t, prefix_set(state), bytes);
  }
  benchmark::DoNotOptimize(bytes);
  // Only the last iteration's count is kept, and the summary prints it as the number of keys
  // listed by that prefix set.
  predicted_total[state.range(0)] = listed;
  keys_processed(state, listed);
}
// The same right after every insertion: each pass first adds a new key (one
// that none of the prefixes lists), then lists the keys with their values and
// bytes as the dictionary's prefix search does (predict_values()), from the
// sorted key list, which takes the new key in. A trie of its own, so the
// other benchmarks, interleaved or not, keep a list whose nodes are current.
void predict_after_update_trevado_bm(benchmark::State& state) {
  // This trie is built and indexed once and then shared by both arguments and every repetition, so
  // it grows by one key in each iteration.
  static const auto own = [] {
    auto t = build_trevado();
    t->index_keys();
    return t;
  }();
  auto& t = *own;
  // Static, so the numbering carries on across runs and every update inserts a key that has not
  // been inserted before.
  static std::size_t added = 0;
  std::size_t listed = 0, bytes = 0;
  for (auto _ : state) {
    const std::string key = "\xff added " + std::to_string(++added);
    t.update(key.data(), key.size(), 1);
    // listed is reset in every iteration so that it counts a single pass; bytes keeps growing and
    // exists only to be passed to DoNotOptimize.
    listed = 0;
    for (const auto& p : prefix_set(state)) {
      listed += t.predict_values(p.data(), p.size(), [&](int32_t, std::string_view bytes_below) {
        benchmark::DoNotOptimize(bytes_below.data());
        bytes += bytes_below.size();
        return true;
      });
    }
  }
  benchmark::DoNotOptimize(bytes);
  keys_processed(state, listed);
}
// predict() into a result array, then key_at() for each key's bytes.
void predict_key_at_trevado_bm(benchmark::State& state) {
  auto& t = trevado();
  // Sized to the whole key count, so the cap given to predict is never smaller than the number of
  // keys that any prefix can list.
  std::vector<datrie::key_result> out(data().keys.size());
  char key[4096];  // longer than any key below a prefix
  std::size_t listed = 0, bytes = 0;
  for (auto _ : state) {
    listed = 0;
    for (const auto& p : prefix_set(state)) {
      const std::size_t n = t.predict(p.data(), p.size(), out.data(), out.size());
      for (std::size_t i = 0; i < n; ++i) {
        // A key longer than the buffer is not copied, but it is still counted in listed through n.
        if (out[i].length > sizeof key) continue;
        bytes += t.key_at(out[i].node, out[i].length, key);
        benchmark::DoNotOptimize(key);
      }
      listed += n;
    }
  }
  benchmark::DoNotOptimize(bytes);
  keys_processed(state, listed);
}
// The enumeration alone, without the key bytes.
void predict_nodes_trevado_bm(benchmark::State& state) {
  auto& t = trevado();
  std::vector<datrie::key_result> out(data().keys.size());
  std::size_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    for (const auto& p : prefix_set(state)) listed += t.predict(p.data(), p.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  keys_processed(state, listed);
}
void predict_libdatrie_bm(benchmark::State& state) {
  Trie* t = libdatrie();
  std::size_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    for (const auto& p : prefix_set(state)) {
      // Walks the prefix one byte at a time from the root; if any byte has no transition, nothing
      // is listed, but the state is still freed.
      TrieState* s = trie_root(t);
      bool walked = true;
      for (unsigned char c : p)
        if (!trie_state_walk(s, c)) {
          walked = false;
          break;
        }
      if (walked) {
        TrieIterator* it = trie_iterator_new(s);
        while (trie_iterator_next(it)) {
          // Each key arrives in a newly allocated buffer that has to be freed right away;
          // libdatrie's count includes no key bytes.
          AlphaChar* key = trie_iterator_get_key(it);
          benchmark::DoNotOptimize(key);
          std::free(key);
          ++listed;
        }
        trie_iterator_free(it);
      }
      trie_state_free(s);
    }
  }
  keys_processed(state, listed);
}
void predict_marisa_bm(benchmark::State& state) {
  auto& t = marisa_trie();
  marisa::Agent agent;
  std::size_t listed = 0, bytes = 0;
  for (auto _ : state) {
    listed = 0;
    for (const auto& p : prefix_set(state)) {
      // set_query restarts the agent for each new prefix, and predictive_search returns false once
      // every key under that prefix has been listed.
      agent.set_query(p.data(), p.size());
      while (t.predictive_search(agent)) {
        benchmark::DoNotOptimize(agent.key().ptr());
        bytes += agent.key().length();
        ++listed;
      }
    }
  }
  benchmark::DoNotOptimize(bytes);
  keys_processed(state, listed);
}

BENCHMARK(build_trevado_bm)->Name("build/trevado")->Unit(benchmark::kMillisecond);
BENCHMARK(build_libdatrie_bm)->Name("build/libdatrie")->Unit(benchmark::kMillisecond);
BENCHMARK(build_marisa_bm)->Name("build/marisa")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup_trevado_bm)->Name("lookup/trevado")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup_libdatrie_bm)->Name("lookup/libdatrie")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup_marisa_bm)->Name("lookup/marisa")->Unit(benchmark::kMillisecond);
// Each Arg adds "/0" or "/1" to the name, and these are the exact names that print_summary looks
// up.
BENCHMARK(predict_trevado_bm)->Name("predict/trevado")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(predict_after_update_trevado_bm)->Name("predict-after-update/trevado")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(predict_key_at_trevado_bm)->Name("predict-key_at/trevado")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(predict_nodes_trevado_bm)->Name("predict-nodes/trevado")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(predict_libdatrie_bm)->Name("predict/libdatrie")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(predict_marisa_bm)->Name("predict/marisa")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps the rate (keys per second) of every benchmark for the summary.
class rate_reporter : public benchmark::ConsoleReporter {
 public:
  // Keeps items_per_second for each run name: plain iteration runs keep overwriting it until a
  // median aggregate for that name arrives, and from then on only the median is kept.
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median stands for the benchmark.
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      const std::string name = r.run_name.str();
      if (median || medians.count(name) == 0) rates[name] = it->second.value;
      if (median) medians.insert(name);
    }
    // The usual console table is still printed after the rates are recorded.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
  std::set<std::string> medians;
};

// Figures in bytes per key; libdatrie and marisa fill only the first two, so the last two stay 0
// for them.
struct footprint {
  double file_bytes_per_key;
  double heap_bytes_per_key;
  double listed_heap_bytes_per_key = 0;  // trevado: once enumeration has built its sorted key list
  double key_list_bytes_per_key = 0;
};

// A file that is missing or cannot be read counts as 0 bytes and does not throw.
std::size_t file_size(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(n);
}

// Builds each structure again in a temporary directory named after the process id, measuring heap
// growth around each build; each one is freed at the end of its block, so none is counted in the
// next measurement.
std::map<std::string, footprint> measure_footprints() {
  const double n = static_cast<double>(data().keys.size());
  const std::string dir = std::filesystem::temp_directory_path() / ("trevado_trie_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::map<std::string, footprint> f;
  {
    const std::size_t before = heap_in_use();
    auto t = build_trevado();
    const std::size_t heap = heap_in_use() - before;
    t->save(dir + "/0.trie");
    // The enumerations keep a sorted copy of the keys once they have listed
    // enough of them; list every key until it is there.
    for (int i = 0; i < 16 && t->key_list_bytes() == 0; ++i)
      t->predict_keys("", 0, [](const datrie::key_result&, std::string_view) { return true; });
    // Measured from the same starting point as heap, so this is the build's heap plus anything the
    // listings added, including the sorted key list.
    const std::size_t listed_heap = heap_in_use() - before;
    f["trevado"] = {file_size(dir + "/0.trie") / n, heap / n, listed_heap / n, t->key_list_bytes() / n};
  }
  {
    const std::size_t before = heap_in_use();
    auto t = build_libdatrie();
    const std::size_t heap = heap_in_use() - before;
    trie_save(t.get(), (dir + "/libdatrie.tri").c_str());
    f["libdatrie"] = {file_size(dir + "/libdatrie.tri") / n, heap / n};
  }
  {
    const std::size_t before = heap_in_use();
    auto t = build_marisa();
    const std::size_t heap = heap_in_use() - before;
    t->save((dir + "/marisa.bin").c_str());
    f["marisa"] = {file_size(dir + "/marisa.bin") / n, heap / n};
  }
  std::filesystem::remove_all(dir);
  return f;
}

void print_summary(const std::map<std::string, double>& rates) {
  // Gives 0 for a benchmark that did not run, for example one left out by --benchmark_filter, and
  // ratio_line then prints nothing for that pair.
  auto rate = [&](const std::string& name) {
    auto it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  };
  auto ratio_line = [&](const char* task, const char* peer, double goal, const char* goal_text) {
    // "predict/1" names the benchmarks predict/trevado/1 and predict/<peer>/1.
    std::string t = task, arg;
    // Splits at the first slash: "predict/0" becomes task "predict" and arg "/0", while "lookup"
    // has no slash and keeps an empty arg.
    if (const auto slash = t.find('/'); slash != std::string::npos) {
      arg = t.substr(slash);
      t = t.substr(0, slash);
    }
    const double ours = rate(t + "/trevado" + arg), theirs = rate(t + "/" + peer + arg);
    if (ours == 0 || theirs == 0) return;
    const double r = ours / theirs;
    std::printf("  %-9s vs %-9s %12.0f vs %12.0f keys/s   ratio %6.2fx   goal %s  %s\n", task, peer, ours, theirs, r,
                goal_text, goal > 0 ? (r >= goal ? "met" : "NOT met") : "");
  };
  std::printf("\nTrevado trie against its peers, %zu keys\n", data().keys.size());
  ratio_line("build", "libdatrie", 5, ">= 5x");
  ratio_line("build", "marisa", 0, "(static build, for reference)");
  ratio_line("lookup", "libdatrie", 5, ">= 5x");
  ratio_line("lookup", "marisa", 2, ">= 2x");
  std::printf("  predict: %zu short prefixes (1-3 bytes) listing %zu keys; %zu typed prefixes (half a key) listing %zu keys\n",
              data().prefixes.size(), predicted_total[0], data().typed.size(), predicted_total[1]);
  // A goal just above 1 means a ratio of exactly 1 counts as NOT met, matching the "> 1x" text.
  ratio_line("predict/0", "marisa", 1.0000001, "> 1x");
  ratio_line("predict/1", "marisa", 1.0000001, "> 1x");
  ratio_line("predict/0", "libdatrie", 0, "(for reference)");
  ratio_line("predict/1", "libdatrie", 0, "(for reference)");
  std::printf("  (predict lists every key with its bytes; trevado through predict() + key_at() lists %.0f and %.0f keys/s,\n"
              "   through predict() without the bytes %.0f and %.0f keys/s;\n"
              "   in a pass right after an insertion, with values and bytes (predict_values), %.0f and %.0f keys/s)\n",
              rate("predict-key_at/trevado/0"), rate("predict-key_at/trevado/1"), rate("predict-nodes/trevado/0"),
              rate("predict-nodes/trevado/1"), rate("predict-after-update/trevado/0"),
              rate("predict-after-update/trevado/1"));

  // Run after all the benchmarks and on tries built just for this, so the static tries used for
  // timing are not part of these figures.
  const auto f = measure_footprints();
  const footprint& ours = f.at("trevado");
  for (const char* peer : {"libdatrie", "marisa"}) {
    const footprint& p = f.at(peer);
    std::printf("  file      vs %-9s %9.1f vs %9.1f bytes/key   ratio %6.2fx\n", peer, ours.file_bytes_per_key,
                p.file_bytes_per_key, ours.file_bytes_per_key / p.file_bytes_per_key);
    std::printf("  memory    vs %-9s %9.1f vs %9.1f bytes/key   ratio %6.2fx   (after the build)\n", peer,
                ours.heap_bytes_per_key, p.heap_bytes_per_key, ours.heap_bytes_per_key / p.heap_bytes_per_key);
    // Compares trevado's heap once its key list exists against each peer's heap after its build,
    // since only trevado has a separate figure for enumeration.
    std::printf("  memory    vs %-9s %9.1f vs %9.1f bytes/key   ratio %6.2fx   (while enumerating)\n", peer,
                ours.listed_heap_bytes_per_key, p.heap_bytes_per_key, ours.listed_heap_bytes_per_key / p.heap_bytes_per_key);
  }
  std::printf("  (while enumerating, trevado also holds its sorted key list: %.1f bytes/key)\n", ours.key_list_bytes_per_key);
  std::printf("  (speed ratios: trevado rate / peer rate, higher is better; size ratios: trevado / peer, lower is smaller)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  data();  // load the keys before any timing
  rate_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Reads the rates the reporter kept during the runs, so it has to come after
  // RunSpecifiedBenchmarks.
  print_summary(reporter.rates);
  return 0;
}

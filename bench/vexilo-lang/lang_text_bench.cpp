// Vexilo's word splitter against ICU's word BreakIterator on the same text,
// the match rate of two 5,000-token texts (time and peak heap), and language
// detection throughput. Inputs come from ./prepare; each text is repeated to
// at least 4 MiB of UTF-8 so the splitter runs over a few MB.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "utf.h"
#include "vexilo.h"

// ---- Heap accounting: current and peak bytes held through operator new ----

namespace {
// Bytes currently held through the replaced operator new, and the highest value reached since
// g_heap_peak was last set; allocations that do not go through operator new are not counted.
std::atomic<long long> g_heap_now{0};
std::atomic<long long> g_heap_peak{0};

// A request for 0 bytes becomes 1 so that a distinct pointer comes back; the usable size of the
// block, padding included, is added to the running total.
void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const long long now = g_heap_now += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_heap_peak.load();
  // When compare_exchange_weak fails it loads the current peak into peak, so the loop ends once
  // the stored peak is at least now or once now has been stored.
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  // Subtracts the same usable size that CountedAlloc added, so g_heap_now goes back to its earlier
  // value.
  g_heap_now -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

// The array forms and the sized deletes send every block through the same counters, and the sized
// deletes ignore the size they are given.
void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

// ---- Inputs ----

std::string DataDir() {
  const char* dir = std::getenv("KESTRIN_BENCH_DATA");
  // The environment variable, if set, takes precedence over the directory built into the program.
  return dir != nullptr ? dir : KESTRIN_BENCH_DATA_DEFAULT;
}

std::u16string LoadText(const char* name) {
  const std::string path = DataDir() + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "missing %s: run bench/vexilo-lang/prepare first\n", path.c_str());
    std::exit(2);
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string utf8 = ss.str();
  const std::string once = utf8;
  while (utf8.size() < (4u << 20)) utf8 += once;
  // Lenient conversion, so the UTF-8 bytes become one UTF-16 string that every benchmark reads.
  return kestrin::utf::Utf8ToUtf16String(utf8, kestrin::utf::Mode::kLenient);
}

const std::u16string& English() {
  static const std::u16string text = LoadText("en.txt");
  return text;
}

const std::u16string& Chinese() {
  static const std::u16string text = LoadText("zh.txt");
  return text;
}

// 0 picks English and any other value picks Chinese.
const std::u16string& Text(int which) { return which == 0 ? English() : Chinese(); }

// ---- Word splitting ----

void BM_SplitWordSimple(benchmark::State& state) {
  const std::u16string& text = Text(static_cast<int>(state.range(0)));
  // Two output units per input unit plus 2, and that whole length is given as the limit; the call
  // returns the separator count, so tokens is one more than that.
  std::vector<char16_t> out(2 * text.size() + 2);
  int32_t separators = 0;
  for (auto _ : state) {
    separators = SplitWordSimple(text.c_str(), out.data(), static_cast<int32_t>(out.size()), 0);
    benchmark::DoNotOptimize(separators);
  }
  state.counters["tokens"] = separators + 1;
  // Items are UTF-16 code units and bytes are two per unit, which gives both sides the same basis.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

void BM_IcuWordBreak(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::u16string& text = Text(which);
  UErrorCode status = U_ZERO_ERROR;
  // The locale follows the argument; if ICU cannot create the iterator, the run is skipped with an
  // error.
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(
      which == 0 ? icu::Locale::getEnglish() : icu::Locale::getSimplifiedChinese(), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no ICU word break iterator");
    return;
  }
  // Read-only alias: ICU works on the same buffer, no copy.
  const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
  int64_t boundaries = 0;
  for (auto _ : state) {
    words->setText(alias);
    boundaries = 0;
    // first() counts as a boundary too, so a text with k breaks inside it gives k + 2 boundaries.
    for (int32_t b = words->first(); b != icu::BreakIterator::DONE; b = words->next()) ++boundaries;
    benchmark::DoNotOptimize(boundaries);
  }
  state.counters["boundaries"] = static_cast<double>(boundaries);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

// ---- Match rate ----

// The first `tokens` white-space separated words of the English text; with
// `edit`, every tenth word is changed, as a revised sentence would be.
std::u16string Words(std::size_t tokens, bool edit) {
  const std::u16string& text = English();
  std::u16string out;
  std::size_t count = 0, i = 0;
  while (count < tokens && i < text.size()) {
    while (i < text.size() && GetCharType(text[i]) == CHARTYPE_SPACE) ++i;
    const std::size_t start = i;
    while (i < text.size() && GetCharType(text[i]) != CHARTYPE_SPACE) ++i;
    if (i == start) break;
    if (!out.empty()) out += u' ';
    // Words at count 9, 19, 29 and so on become "changed", so one word in ten differs between the
    // two texts.
    out += (edit && count % 10 == 9) ? std::u16string(u"changed") : text.substr(start, i - start);
    ++count;
  }
  return out;
}

void BM_CalMatchRate(benchmark::State& state) {
  const std::size_t tokens = static_cast<std::size_t>(state.range(0));
  const std::u16string a = Words(tokens, false);
  const std::u16string b = Words(tokens, true);
  // The lengths count the terminating null that c_str supplies.
  const auto len_a = static_cast<int32_t>(a.size() + 1);
  const auto len_b = static_cast<int32_t>(b.size() + 1);

  // Peak heap of one call, outside the timed loop.
  const long long before = g_heap_now.load();
  // Setting the peak to the current total means that, after the one call, peak minus before is the
  // most extra heap that call held at any moment.
  g_heap_peak = before;
  const int32_t rate = CalMatchRate(a.c_str(), len_a, b.c_str(), len_b, 0);
  const long long peak = g_heap_peak.load() - before;

  for (auto _ : state) {
    benchmark::DoNotOptimize(CalMatchRate(a.c_str(), len_a, b.c_str(), len_b, 0));
  }
  state.counters["rate"] = rate;
  state.counters["peak_KiB"] = static_cast<double>(peak) / 1024.0;
  // Divides by the tokens on both sides: a peak of 1,000,000 bytes for 5,000 tokens gives 100
  // bytes per token.
  state.counters["peak_B_per_token"] = static_cast<double>(peak) / static_cast<double>(2 * tokens);
}

// ---- Detection ----

void BM_DetectLang(benchmark::State& state) {
  // The configuration is loaded once for every run of this benchmark, and if it fails each run is
  // skipped.
  static const bool loaded = [] {
    return SetConfigPath(u"" KESTRIN_SOURCE_DIR "/vexilo/data") == 0 && LoadLangData() == 0;
  }();
  if (!loaded) {
    state.SkipWithError("lang_info.cfg did not load");
    return;
  }
  const std::u16string& text = Text(static_cast<int>(state.range(0)));
  DetectLangResult results[64];
  int32_t n = 0;
  for (auto _ : state) {
    n = DetectLang(text.c_str(), static_cast<int32_t>(text.size()), results, 64);
    benchmark::DoNotOptimize(n);
  }
  // Taken from the last iteration; 0 when no result came back.
  state.counters["top_lang"] = n > 0 ? results[0].langId : 0;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// ArgName produces the names "BM_SplitWordSimple/zh:0" and "/zh:1", which PrintRatios looks up.
BENCHMARK(BM_SplitWordSimple)->ArgName("zh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuWordBreak)->ArgName("zh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalMatchRate)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectLang)->ArgName("zh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // Wall time per iteration, keyed by the full benchmark name; with repetitions, the last
        // iteration run for a name is the one kept.
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        auto peak = run.counters.find("peak_KiB");
        if (peak != run.counters.end()) peak_kib_[run.benchmark_name()] = peak->second.value;
      }
    }
  }

  void PrintRatios() const {
    std::printf("\n");
    for (const char* lang : {"0", "1"}) {
      const std::string ours = std::string("BM_SplitWordSimple/zh:") + lang;
      const std::string icu = std::string("BM_IcuWordBreak/zh:") + lang;
      if (seconds_.count(ours) && seconds_.count(icu)) {
        std::printf("SplitWordSimple throughput / ICU word BreakIterator (%s): %.1fx (goal >= 5x)\n",
                    lang[0] == '0' ? "English" : "Chinese", seconds_.at(icu) / seconds_.at(ours));
      }
    }
    for (const char* lang : {"0", "1"}) {
      const std::string name = std::string("BM_DetectLang/zh:") + lang;
      if (seconds_.count(name)) {
        // Turns "0" or "1" back into the text index, so the character count is that of the text
        // the benchmark read.
        const double chars = static_cast<double>(Text(lang[0] - '0').size());
        std::printf("DetectLang (%s): %.0f M characters/s\n", lang[0] == '0' ? "English" : "Chinese",
                    chars / seconds_.at(name) / 1e6);
      }
    }
    if (seconds_.count("BM_CalMatchRate/5000")) {
      std::printf("CalMatchRate of two 5,000-token texts: %.1f ms, peak heap %.0f KiB\n",
                  seconds_.at("BM_CalMatchRate/5000") * 1e3, peak_kib_.count("BM_CalMatchRate/5000") ? peak_kib_.at("BM_CalMatchRate/5000") : 0.0);
    }
    // Linear memory shows as a steady cost per token while the count grows.
    for (const char* tokens : {"1250", "2500", "5000", "10000"}) {
      const std::string name = std::string("BM_CalMatchRate/") + tokens;
      if (peak_kib_.count(name)) {
        // Converts KiB back to bytes and divides by both sides' tokens: 1,000 KiB at 5000 tokens
        // gives 1,024,000 / 10,000, printed as 102.
        std::printf("  %5s tokens a side: peak heap %7.0f KiB, %.0f bytes per token\n", tokens,
                    peak_kib_.at(name), peak_kib_.at(name) * 1024.0 / (2.0 * std::atof(tokens)));
      }
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> peak_kib_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints from the times kept during the runs, after every benchmark has finished and before
  // Shutdown.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

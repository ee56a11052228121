// LowerCase / UpperCase against ICU's u_strToLower / u_strToUpper, and
// MultiLangStrICmp against u_strCaseCompare, on one mixed Chinese/English
// text. Ours maps one unit per table lookup; ICU does full, context-aware
// case mapping, so the ratio shows what the simple model buys.
//
// Input: the UTF-8 file named by the first argument or KESTRIN_BENCH_TEXT
// (bench/vexilo/prepare makes one); without it a generated text of the same
// kind is used. LowerCase runs twice: on the whole text, and on its lines
// without CJK (mostly ASCII, the common case of Latin-script text). Five
// repetitions, interleaved at random, by default; prints the ratios of the
// median times at the end.
#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "utf.h"
#include "vexilo.h"

namespace {

std::u16string g_text;   // the input, NUL-free
std::u16string g_upper;  // the same text upper-cased by us: compares equal
std::u16string g_latin;  // the lines of g_text without a CJK unit

std::u16string GeneratedText(size_t units) {
  static const char16_t* const kWords[] = {
      u"the", u"Debian", u"package", u"system", u"kernel", u"Network", u"CONFIG",
      u"file", u"user", u"apt-get", u"(root)", u"\"quoted\"", u"2.100", u"HTTP/1.1"};
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> word(0, 13), han(0x4E00, 0x9FA5), kind(0, 9);
  std::u16string s;
  while (s.size() < units) {
    int k = kind(rng);
    if (k < 5) {
      s += kWords[word(rng)];
      s += k == 0 ? u", " : u" ";
    } else {
      for (int i = 0, n = 2 + k; i < n; ++i) s.push_back(static_cast<char16_t>(han(rng)));
      s += k == 9 ? u"。\n" : u"，";
    }
  }
  return s;
}

std::u16string LoadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::u16string text = kestrin::utf::Utf8ToUtf16String(bytes.str(), kestrin::utf::Mode::kLenient);
  std::erase(text, u'\0');
  return text;
}

UChar* U(std::u16string& s) { return reinterpret_cast<UChar*>(s.data()); }
int32_t Len(const std::u16string& s) { return static_cast<int32_t>(s.size()); }

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(g_text.size() * sizeof(char16_t)));
}

void BM_VexiloLowerCase(benchmark::State& state) {
  std::u16string out(g_text.size() + 1, u'\0');
  for (auto _ : state) {
    LowerCase(g_text.data(), Len(g_text), out.data(), Len(out));
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

void BM_IcuStrToLower(benchmark::State& state) {
  std::u16string out(g_text.size() * 3 + 1, u'\0');
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    u_strToLower(U(out), Len(out), U(g_text), Len(g_text), "", &err);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

void BM_VexiloLowerCaseLatin(benchmark::State& state) {
  std::u16string out(g_latin.size() + 1, u'\0');
  for (auto _ : state) {
    LowerCase(g_latin.data(), Len(g_latin), out.data(), Len(out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(g_latin.size() * sizeof(char16_t)));
}

void BM_IcuStrToLowerLatin(benchmark::State& state) {
  std::u16string out(g_latin.size() * 3 + 1, u'\0');
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    u_strToLower(U(out), Len(out), U(g_latin), Len(g_latin), "", &err);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(g_latin.size() * sizeof(char16_t)));
}

void BM_VexiloUpperCase(benchmark::State& state) {
  std::u16string out(g_text.size() + 1, u'\0');
  for (auto _ : state) {
    UpperCase(g_text.data(), Len(g_text), out.data(), Len(out));
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

void BM_IcuStrToUpper(benchmark::State& state) {
  std::u16string out(g_text.size() * 3 + 1, u'\0');
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    u_strToUpper(U(out), Len(out), U(g_text), Len(g_text), "", &err);
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state);
}

// Both compare the text with its upper-cased copy, which they must walk to
// the end to find equal.
void BM_VexiloMultiLangStrICmp(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MultiLangStrICmp(g_text.c_str(), g_upper.c_str()));
  SetBytes(state);
}

void BM_IcuStrCaseCompare(benchmark::State& state) {
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    benchmark::DoNotOptimize(
        u_strCaseCompare(U(g_text), Len(g_text), U(g_upper), Len(g_upper), U_FOLD_CASE_DEFAULT, &err));
  }
  SetBytes(state);
}

BENCHMARK(BM_VexiloLowerCase);
BENCHMARK(BM_IcuStrToLower);
BENCHMARK(BM_VexiloLowerCaseLatin);
BENCHMARK(BM_IcuStrToLowerLatin);
BENCHMARK(BM_VexiloUpperCase);
BENCHMARK(BM_IcuStrToUpper);
BENCHMARK(BM_VexiloMultiLangStrICmp);
BENCHMARK(BM_IcuStrCaseCompare);

// Console output as usual, plus the median time per iteration of each
// benchmark over its repetitions (reported one by one or as a median).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Single runs, or the median aggregate of repeated ones.
      if (run.run_type == Run::RT_Iteration ||
          (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
  void PrintRatio(const char* ours, const char* icu, const char* label) const {
    const double a = Median(ours), b = Median(icu);
    if (a <= 0 || b <= 0) return;
    const double ratio = b / a;
    std::printf("%-28s %6.1fx the throughput of ICU (goal: 5x) %s\n", label, ratio,
                ratio >= 5 ? "met" : "NOT met");
  }

 private:
  double Median(const char* name) const {
    auto found = times_.find(name);
    if (found == times_.end() || found->second.empty()) return 0;
    std::vector<double> t = found->second;
    std::sort(t.begin(), t.end());
    return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults that the command line may override (later flags win).
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  const char* path = argc > 1 ? argv[1] : std::getenv("KESTRIN_BENCH_TEXT");
  if (path) g_text = LoadText(path);
  if (g_text.empty()) {
    if (path) std::fprintf(stderr, "cannot read %s; using generated text\n", path);
    g_text = GeneratedText(1 << 20);
    path = "generated text";
  }
  g_upper.assign(g_text.size() + 1, u'\0');
  UpperCase(g_text.data(), Len(g_text), g_upper.data(), Len(g_upper));
  g_upper.pop_back();

  for (size_t start = 0; start < g_text.size();) {
    size_t end = g_text.find(u'\n', start);
    end = end == std::u16string::npos ? g_text.size() : end + 1;
    bool cjk = false;
    for (size_t i = start; i < end && !cjk; ++i) cjk = GetCharType(g_text[i]) == CHARTYPE_CJK;
    if (!cjk) g_latin.append(g_text, start, end - start);
    start = end;
  }
  size_t ascii = 0;
  for (char16_t c : g_latin) ascii += c < 0x80;
  std::printf("lines without CJK: %zu UTF-16 units (%.1f%% ASCII)\n", g_latin.size(),
              g_latin.empty() ? 0.0 : 100.0 * static_cast<double>(ascii) / static_cast<double>(g_latin.size()));

  size_t han = 0;
  for (char16_t c : g_text) han += GetCharType(c) == CHARTYPE_CJK;
  std::printf("input: %s, %zu UTF-16 units (%.0f%% CJK)\n", path, g_text.size(),
              100.0 * static_cast<double>(han) / static_cast<double>(g_text.size()));
  if (MultiLangStrICmp(g_text.c_str(), g_upper.c_str()) != 0)
    std::printf("note: the text differs from its upper-cased copy; the comparison stops early\n");

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("BM_VexiloLowerCase", "BM_IcuStrToLower", "LowerCase");
  reporter.PrintRatio("BM_VexiloLowerCaseLatin", "BM_IcuStrToLowerLatin", "LowerCase, mostly ASCII");
  reporter.PrintRatio("BM_VexiloUpperCase", "BM_IcuStrToUpper", "UpperCase");
  reporter.PrintRatio("BM_VexiloMultiLangStrICmp", "BM_IcuStrCaseCompare", "MultiLangStrICmp");
  benchmark::Shutdown();
  return 0;
}

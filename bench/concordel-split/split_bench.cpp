// Sentence splitting throughput: CSentSpliter with the shipped rules against
// ICU's sentence BreakIterator, on the same real prose.
//
//   bench/concordel-split/prepare            # installs en.txt and zh.txt
//   build/bench/concordel-split/concordel_split_bench [input dir [rules file]]
//
// Each "call" does what one alignment call does for one side: build a regex
// cache and a splitter (which loads word_info.cfg and compiles its
// patterns), then split. ICU's calls likewise build their iterator. Two
// call sizes: the whole document at once, and the document cut into calls
// of about 4,000 units at paragraph ends. Prints sentences per second for
// both (medians of five runs, the two sides taking turns), the ratio with
// its goal, and the time of a load of the shipped rules: the first on a
// thread and a repeated one (the parse and the compiled expressions are
// then reused).
#include "rules/lang_rules.h"
#include "rules/regex_cache.h"
#include "split/sent_spliter.h"
#include "utf.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The shipped rules, or the file given as the second argument.
std::u16string kRulesPath =
    kestrin::utf::Utf8ToUtf16String(KESTRIN_SOURCE_DIR "/concordel/data/word_info.cfg",
                                    kestrin::utf::Mode::kLenient);

std::u16string ReadUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return kestrin::utf::Utf8ToUtf16String(bytes.str(), kestrin::utf::Mode::kLenient);
}

// Cuts text after a line feed once a piece reaches `units`.
std::vector<std::u16string> Pieces(const std::u16string& text, size_t units) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.size(), start + units);
    const size_t lf = text.find(u'\n', end);
    end = lf == std::u16string::npos ? text.size() : lf + 1;
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

struct Result {
  long sentences = 0;
  double seconds = 0;
};

Result RunConcordel(const std::vector<std::u16string>& calls, int lang_id) {
  Result r;
  const auto start = Clock::now();
  for (const std::u16string& text : calls) {
    concordel::CRegexCache cache;
    concordel::CSentSpliter spliter(&cache, lang_id, kRulesPath);
    concordel::SegmentList segments;
    if (spliter.Split(text.c_str(), static_cast<int>(text.size() * 2), segments)) {
      r.sentences += static_cast<long>(segments.size());
    }
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return r;
}

Result RunIcu(const std::vector<std::u16string>& calls, const icu::Locale& locale) {
  Result r;
  const auto start = Clock::now();
  for (const std::u16string& text : calls) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createSentenceInstance(locale, status));
    if (U_FAILURE(status)) {
      std::fprintf(stderr, "ICU: %s\n", u_errorName(status));
      return r;
    }
    const icu::UnicodeString u(false, text.data(), static_cast<int32_t>(text.size()));
    it->setText(u);
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++r.sentences;
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return r;
}

// Medians of runs of both sides taking turns, so a busy spell of the
// shared machine hits both alike.
template <typename F, typename G>
std::pair<Result, Result> Medians(int runs, F ours, G peer) {
  std::vector<Result> a, b;
  for (int i = 0; i < runs; ++i) {
    a.push_back(ours());
    b.push_back(peer());
  }
  auto median = [](std::vector<Result>& v) {
    std::sort(v.begin(), v.end(), [](const Result& x, const Result& y) { return x.seconds < y.seconds; });
    return v[v.size() / 2];
  };
  return {median(a), median(b)};
}

void Compare(const char* name, const std::u16string& text, int lang_id, const icu::Locale& locale) {
  std::printf("\n%s: %zu UTF-16 units\n", name, text.size());
  std::printf("%-28s %10s %10s %14s %10s\n", "", "sentences", "seconds", "sentences/s", "MB/s");
  for (size_t size : {text.size(), size_t{4000}}) {
    const auto calls = size == text.size() ? std::vector<std::u16string>{text} : Pieces(text, size);
    const auto [ours, icu] = Medians(5, [&] { return RunConcordel(calls, lang_id); },
                                     [&] { return RunIcu(calls, locale); });
    const double mb = text.size() * 2 / 1e6;
    char label[64];
    std::snprintf(label, sizeof label, "%zu call(s)", calls.size());
    for (const auto& [who, r] : {std::pair{"Concordel", ours}, std::pair{"ICU", icu}}) {
      std::printf("  %-9s %-16s %10ld %10.3f %14.0f %10.1f\n", who, label, r.sentences, r.seconds,
                  r.sentences / r.seconds, mb / r.seconds);
    }
    const double ratio = (ours.sentences / ours.seconds) / (icu.sentences / icu.seconds);
    const double goal = calls.size() == 1 ? 1.0 : 0.5;
    std::printf("  ratio (Concordel / ICU sentences per second): %.2f (goal: %.1f) %s\n", ratio, goal,
                ratio >= goal ? "met" : "NOT met");
  }
}

// Microseconds of `loads` loads, each with a fresh cache as on every call.
double LoadMicros(int lang_id, int loads) {
  const auto start = Clock::now();
  for (int i = 0; i < loads; ++i) {
    concordel::CRegexCache cache;
    concordel::CLangRules rules(&cache, lang_id, kRulesPath);
    if (!rules.Load()) std::fprintf(stderr, "load failed: %s\n", rules.ErrorText().c_str());
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / loads;
}

void RulesLoadTime() {
  std::printf("\nA load of the shipped word_info.cfg (fresh cache, as on every call):\n");
  for (int lang_id : {2, 1, 5}) {
    double first = 0;
    // A new thread has parsed and compiled nothing yet.
    std::thread([&] { first = LoadMicros(lang_id, 1); }).join();
    std::printf("  language %d: first on a thread %.0f us, repeated %.1f us\n", lang_id, first,
                LoadMicros(lang_id, 200));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/kestrin-bench/concordel-split";
  if (argc > 2) kRulesPath = kestrin::utf::Utf8ToUtf16String(argv[2], kestrin::utf::Mode::kLenient);
  const std::u16string en = ReadUtf16(dir + "/en.txt");
  const std::u16string zh = ReadUtf16(dir + "/zh.txt");
  if (en.empty() || zh.empty()) {
    std::fprintf(stderr, "no input in %s: run bench/concordel-split/prepare first\n", dir.c_str());
    return 1;
  }
  Compare("English (Debian handbook and reference)", en, 2, icu::Locale::getEnglish());
  Compare("Chinese (Debian handbook and reference)", zh, 1, icu::Locale::getSimplifiedChinese());
  RulesLoadTime();
  return 0;
}

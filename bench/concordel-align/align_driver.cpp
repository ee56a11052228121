// Driver of the alignment benchmark (see `run`).
//
//   concordel_align_bench align MODE CFGDIR SRC SRCLANG TGT TGTLANG OUT
//       aligns the UTF-8 files SRC and TGT (MODE "paragraphs" or
//       "sentences"), writes the pairs to OUT (source TAB target, one pair
//       a line) and prints the seconds the align call took, the number of
//       pairs, the peak resident memory of the process in KB and the CPU
//       seconds of the call (which a loaded machine does not stretch).
//   concordel_align_bench count CFGDIR FILE LANG
//       prints the number of sentences of each line of FILE.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "concordel.h"
#include "rules/config_path.h"
#include "rules/regex_cache.h"
#include "split/sent_spliter.h"
#include "utf.h"

namespace {

using kestrin::utf::Mode;
using kestrin::utf::Utf16ToUtf8String;
using kestrin::utf::Utf8ToUtf16String;

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process's peak resident set (VmHWM) in KB. Unlike the rusage maximum
// it starts afresh at exec, so a parent's memory does not show in it.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::u16string Wide(const char* s) { return Utf8ToUtf16String(s, Mode::kLenient); }

int Align(char** argv) {
  const bool paragraphs = std::strcmp(argv[2], "paragraphs") == 0;
  SetConcordelConfigPath(Wide(argv[3]).c_str());
  const std::u16string src = Utf8ToUtf16String(ReadFile(argv[4]), Mode::kLenient);
  const std::u16string tgt = Utf8ToUtf16String(ReadFile(argv[6]), Mode::kLenient);
  auto op = paragraphs ? ParagraphAlignOperation : SentenceAlignOperation;
  char16_t* result = nullptr;
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int32_t length = op(src.c_str(), static_cast<int32_t>(src.size() * 2), std::atoi(argv[5]),
                            tgt.c_str(), static_cast<int32_t>(tgt.size() * 2), std::atoi(argv[7]),
                            &result, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuSeconds = CpuSeconds() - cpuStart;
  if (length <= 0) {
    std::fprintf(stderr, "alignment failed: %d\n", length);
    return 1;
  }
  std::u16string out;
  size_t pairs = 1;
  for (int32_t i = 0; i + 1 < length; ++i) {
    const char16_t c = result[i];
    if (c == 0xFFFF) {
      out += u'\t';
    } else if (c == u'\n') {
      out += u'\n';
      ++pairs;
    } else if (c == u'\t' || c == u'\r') {
      out += u' ';
    } else {
      out += c;
    }
  }
  out += u'\n';
  ConcordelReleaseOperation(&result);
  std::ofstream(argv[8], std::ios::binary) << Utf16ToUtf8String(out);
  std::printf("%.6f %zu %ld %.6f\n", seconds, pairs, PeakKilobytes(), cpuSeconds);
  return 0;
}

int Count(char** argv) {
  concordel::SetConfigDirectory(Wide(argv[2]));
  concordel::CRegexCache cache;
  concordel::CSentSpliter splitter(&cache, std::atoi(argv[4]));
  std::ifstream in(argv[3], std::ios::binary);
  std::string line;
  concordel::SegmentList segments;
  while (std::getline(in, line)) {
    const std::u16string text = Utf8ToUtf16String(line, Mode::kLenient);
    segments.clear();
    const bool ok = splitter.Split(text.c_str(), static_cast<int>(text.size() * 2), segments);
    std::printf("%zu\n", ok ? segments.size() : size_t{0});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && std::strcmp(argv[1], "align") == 0) return Align(argv);
  if (argc == 5 && std::strcmp(argv[1], "count") == 0) return Count(argv);
  std::fprintf(stderr, "usage: see the comment at the top of align_driver.cpp\n");
  return 2;
}

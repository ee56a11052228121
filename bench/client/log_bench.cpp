// TLog costs: a disabled level must cost one comparison (formatting is
// skipped), an enabled one a formatted line written whole to the log file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "uLog.h"

namespace {

std::string TempFolder() {
  char tmpl[] = "/tmp/log_bench_XXXXXX";
  return ::mkdtemp(tmpl);
}

void BM_DisabledLevel(benchmark::State& state) {
  uLogDetail::Apply({ltmFile, lolError}, TempFolder());
  const std::string name = "user";
  for (auto _ : state) TLog::O(lolDebug, "请求 %s 第 %d 次", {name, 3});
  uLogDetail::Apply({ltmNull, lolDebug}, "");
}
BENCHMARK(BM_DisabledLevel);

void BM_ModeOff(benchmark::State& state) {
  uLogDetail::Apply({ltmNull, lolDebug}, "");
  for (auto _ : state) TLog::O(lolError, "请求 %s 第 %d 次", {"user", 3});
}
BENCHMARK(BM_ModeOff);

void BM_EnabledToFile(benchmark::State& state) {
  const std::string folder = TempFolder();
  uLogDetail::Apply({ltmFile, lolDebug}, folder);
  const std::string name = "user";
  for (auto _ : state) TLog::O(lolDebug, "请求 %s 第 %d 次", {name, 3});
  uLogDetail::Apply({ltmNull, lolDebug}, "");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EnabledToFile);

}  // namespace

BENCHMARK_MAIN();

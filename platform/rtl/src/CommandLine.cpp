/*
 * Holds the arguments in one mutex-guarded process-wide vector. The first query that finds nothing
 * set reads /proc/self/cmdline, splits it at NUL bytes and caches the result. SetCommandLine
 * overwrites the vector and marks it set, so procfs is not read once it has run. Every public
 * function takes gMutex before calling Args(), which locks nothing itself.
 */
#include "rtl/CommandLine.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace kestrin::platform {

namespace {

std::mutex gMutex;
bool gSet = false;
std::vector<std::string> gArgs;

// For the bytes "prog\0-v\0" this gives {"prog", "-v"}. The trailing NUL adds no empty entry
// because the loop stops once start reaches the end. A file that cannot be read gives an empty
// vector.
std::vector<std::string> ReadProcCmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

// The caller must hold gMutex. The result is cached even when it is empty, so a failed read is not
// tried again.
const std::vector<std::string>& Args() {
  if (!gSet) {
    gArgs = ReadProcCmdline();
    gSet = true;
  }
  return gArgs;
}

}  // namespace

void SetCommandLine(int aArgc, const char* const* aArgv) {
  std::vector<std::string> args;
  // Null entries in aArgv become empty strings, so indexes still match aArgc.
  for (int i = 0; i < aArgc; ++i) args.emplace_back(aArgv[i] ? aArgv[i] : "");
  SetCommandLine(std::move(args));
}

void SetCommandLine(std::vector<std::string> aArgs) {
  std::lock_guard lock(gMutex);
  gArgs = std::move(aArgs);
  gSet = true;
}

int ParamCount() {
  std::lock_guard lock(gMutex);
  // The program is not counted: {"prog", "a", "b"} gives 2, and an empty list gives 0 rather than
  // -1.
  return Args().empty() ? 0 : static_cast<int>(Args().size()) - 1;
}

std::string ParamStr(int aIndex) {
  std::lock_guard lock(gMutex);
  const auto& args = Args();
  if (aIndex < 0 || static_cast<std::size_t>(aIndex) >= args.size()) return {};
  return args[aIndex];
}

std::vector<std::string> ParamArgs() {
  std::lock_guard lock(gMutex);
  const auto& args = Args();
  if (args.empty()) return {};
  return {args.begin() + 1, args.end()};
}

}  // namespace kestrin::platform

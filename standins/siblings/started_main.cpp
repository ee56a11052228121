// kestrin-started: the programs the client starts (Renovex.exe,
// Tutora/Tutora.exe, KestrinSwiftvert.exe, and Lateron.exe and Optiva.exe in
// the input-method folder) are copies of this program. Each run appends one
// line to $KESTRIN_SIBLING_RECORD (or "started.log" beside the program):
// "started", the program's path and its arguments, separated by tabs; the
// same line goes to standard output. It then ends with exit code 0.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "siblings.h"

int main(int argc, char** argv) {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(argv[0]);
  std::string line = standin::FormatStartRecord(path, std::vector<std::string>(argv + 1, argv + argc));
  std::printf("%s\n", line.c_str());
  return standin::AppendLine(standin::StartRecordFile(path), line) ? 0 : 1;
}

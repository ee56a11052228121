/*
 * Prints the trie's error lines on standard error, flushed at once, then either returns, ends the
 * process with exit code 1, or throws allocation_failure.
 */
#include "datrie/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace datrie::detail {

void report(const char* file, int line, const char* message) {
  std::fprintf(stderr, "datrie: %s [%d]: %s", file, line, message);
  std::fflush(stderr);
}

void fatal(const char* file, int line, const char* message) {
  report(file, line, message);
  std::exit(1);
}

void alloc_failed(const char* file, int line, const char* message) {
  report(file, line, message);
  throw allocation_failure();
}

}  // namespace datrie::detail

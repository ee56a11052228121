#include "datrie/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace datrie::detail {

void fatal(const char* file, int line, const char* message) {
  std::fprintf(stderr, "datrie: %s [%d]: %s", file, line, message);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace datrie::detail

// Writes casetables.cpp into the build tree: LowerCloseMap and UpperOpenMap
// with every punctuation unit mapped to itself, so that case mapping of text
// costs one lookup per unit and brackets keep their shape. Derived from the
// checked-in chartables.cpp at build time, so the two cannot drift apart.
//
// Usage: derive_casetables <casetables.cpp>
#include <cstdio>

#include "chartables.h"

namespace {

void WriteTable(FILE* out, const char* name, const char16_t* map) {
  std::fprintf(out, "\nconst char16_t %s[65536] = {\n", name);
  for (int i = 0; i < 65536; i += 16) {
    for (int c = i; c < i + 16; ++c) {
      const char16_t v = kestrin::CharTypeTable[c] == kestrin::kClassSymbol ? c : map[c];
      std::fprintf(out, "0x%04X,", static_cast<unsigned>(v));
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <casetables.cpp>\n", argv[0]);
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// GENERATED at build time by common/tools/derive_casetables.cpp from\n"
               "// chartables.cpp. Do not edit.\n"
               "#include \"casetables.h\"\n\nnamespace kestrin {\n");
  WriteTable(out, "LowerCaseTable", kestrin::LowerCloseMap);
  WriteTable(out, "UpperCaseTable", kestrin::UpperOpenMap);
  std::fprintf(out, "\n}  // namespace kestrin\n");
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}

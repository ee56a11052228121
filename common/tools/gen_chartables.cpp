// Writes common/src/chartables.cpp: the character class table and the two
// case-and-bracket maps, computed from ICU's character database and cut back
// to the characters and mappings that Unicode 8.0 had. (The case tables
// without bracket partners are derived from it at build time:
// derive_casetables.cpp.)
//
// Usage: gen_chartables <chartables.cpp>
//
// ICU on a current system knows a later Unicode. Limiting every character to
// those whose u_charAge is 8.0 or earlier reproduces 8.0 except where a later
// version changed a property of an old character; those few are written out
// below (kCategoryIn8) or follow from a rule (a case mapping whose other end
// is newer than 8.0 did not exist yet). The program checks the class and
// mapping counts before writing, so a later ICU that breaks a rule stops here
// instead of silently changing the tables.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bracket_pairs.h"
#include "char_classes.h"

namespace {

constexpr int kUnits = 65536;

bool AssignedBy8(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  if (age[0] == 0) return false;  // unassigned in this ICU
  return age[0] < 8 || (age[0] == 8 && age[1] == 0);
}

// Old characters whose general category changed after 8.0.
struct CategoryException {
  UChar32 c;
  UCharCategory category;
};
constexpr CategoryException kCategoryIn8[] = {
    {0x166D, U_OTHER_PUNCTUATION},  // CANADIAN SYLLABICS CHI SIGN: So since 12.0
};

UCharCategory CategoryIn8(UChar32 c) {
  for (const auto& e : kCategoryIn8)
    if (e.c == c) return e.category;
  if (!AssignedBy8(c)) return U_UNASSIGNED;
  return static_cast<UCharCategory>(u_charType(c));
}

bool IsWordByItself(UChar32 c) {
  return (c >= 0x0E00 && c <= 0x0E7F) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x4E00 && c <= 0x9FA5);
}

bool IsSpace(UChar32 c) {
  if (c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0D) return true;
  return CategoryIn8(c) == U_SPACE_SEPARATOR;
}

bool IsPunctuation(UChar32 c) {
  switch (CategoryIn8(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
      return true;
    default:
      break;
  }
  return c < 0x80 && c != 0 && std::strchr("$+<=>^`~", static_cast<int>(c)) != nullptr;
}

int ClassOf(UChar32 c) {
  using namespace kestrin;
  if (c == 0xFFFF) return kClassNone;
  if (IsWordByItself(c)) return kClassSingle;
  if (IsSpace(c)) return kClassSpace;
  if (CategoryIn8(c) == U_DECIMAL_DIGIT_NUMBER) return kClassDigit;
  if (IsPunctuation(c)) return kClassSymbol;
  return kClassLetter;
}

// Simple case mapping as 8.0 had it: both ends must exist in 8.0. This drops
// the Georgian U+10D0-U+10FF to Mtavruli (11.0) and the Latin letters whose
// capitals came later (U+0282, U+1D8E, U+A794 ...).
char16_t MapIn8(UChar32 c, UChar32 (*map)(UChar32)) {
  if (!AssignedBy8(c)) return static_cast<char16_t>(c);
  UChar32 m = map(c);
  if (m == c || m > 0xFFFF || !AssignedBy8(m)) return static_cast<char16_t>(c);
  return static_cast<char16_t>(m);
}

struct Tables {
  std::vector<char16_t> type, lower, upper;
};

Tables Build() {
  Tables t{std::vector<char16_t>(kUnits), std::vector<char16_t>(kUnits),
           std::vector<char16_t>(kUnits)};
  for (UChar32 c = 0; c < kUnits; ++c) {
    int k = ClassOf(c);
    t.type[c] = static_cast<char16_t>(k);
    if (k == kestrin::kClassSymbol) {
      t.lower[c] = t.upper[c] = static_cast<char16_t>(c);
    } else {
      t.lower[c] = MapIn8(c, u_tolower);
      t.upper[c] = MapIn8(c, u_toupper);
    }
  }
  for (const auto& p : kestrin::kBracketPairs) {
    if (t.type[p[0]] != 3 || t.type[p[1]] != 3) {
      std::fprintf(stderr, "pair %04X-%04X is not punctuation\n", p[0], p[1]);
      std::exit(1);
    }
    t.lower[p[0]] = p[1];
    t.upper[p[1]] = p[0];
  }
  return t;
}

void Expect(const char* what, long got, long want) {
  if (got == want) return;
  std::fprintf(stderr, "%s: %ld, expected %ld\n", what, got, want);
  std::exit(1);
}

void Check(const Tables& t) {
  long classes[6] = {};
  long lowerDiff = 0, upperDiff = 0;
  for (int c = 0; c < kUnits; ++c) {
    classes[t.type[c]]++;
    lowerDiff += t.lower[c] != c;
    upperDiff += t.upper[c] != c;
  }
  const long want[6] = {1, 21222, 43334, 597, 22, 360};
  for (int k = 0; k < 6; ++k) {
    std::string what = "class " + std::to_string(k);
    Expect(what.c_str(), classes[k], want[k]);
  }
  Expect("lower-case map entries differing from their index", lowerDiff, 1181);
  Expect("upper-case map entries differing from their index", upperDiff, 1189);
}

void WriteTable(FILE* out, const char* name, const std::vector<char16_t>& v,
                bool hex) {
  std::fprintf(out, "\nconst char16_t %s[65536] = {\n", name);
  const int perLine = hex ? 16 : 32;
  for (int i = 0; i < kUnits; i += perLine) {
    std::fprintf(out, "/* %04X */", i);
    for (int j = i; j < i + perLine; ++j)
      std::fprintf(out, hex ? " 0x%04X," : "%u,", static_cast<unsigned>(v[j]));
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "};\n");
}

FILE* OpenOutput(const char* path, const char* generatedFrom) {
  FILE* out = std::fopen(path, "w");
  if (!out) {
    std::perror(path);
    std::exit(1);
  }
  std::fprintf(out,
               "// GENERATED by common/tools/gen_chartables.cpp from %s.\n"
               "// Do not edit; regenerate with\n"
               "//   cmake --build <build dir> --target regen_chartables\n",
               generatedFrom);
  return out;
}

void CloseOutput(FILE* out, const char* path) {
  std::fprintf(out, "\n}  // namespace kestrin\n");
  if (std::fclose(out) != 0) {
    std::perror(path);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <chartables.cpp>\n", argv[0]);
    return 2;
  }
  Tables t = Build();
  Check(t);

  const std::string from = std::string("ICU ") + U_ICU_VERSION + " (Unicode " +
                           U_UNICODE_VERSION + "), limited to Unicode 8.0";
  FILE* out = OpenOutput(argv[1], from.c_str());
  std::fprintf(out, "#include \"chartables.h\"\n\nnamespace kestrin {\n");
  WriteTable(out, "CharTypeTable", t.type, false);
  WriteTable(out, "LowerCloseMap", t.lower, true);
  WriteTable(out, "UpperOpenMap", t.upper, true);
  CloseOutput(out, argv[1]);
  return 0;
}

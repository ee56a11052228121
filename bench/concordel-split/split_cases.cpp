// Pass rates of the sentence tables (concordel/tests/sentence_cases*.h),
// per language, with the shipped word_info.cfg or another rules file, so a
// change to the rules shows what it gains and loses.
//
//   build/bench/concordel-split/concordel_split_cases [-v] [rules file]
//   build/bench/concordel-split/concordel_split_cases --split LANG [rules file] < text
//
// -v also prints every failing row with the sentences it got. --split
// prints the sentences of each line read from standard input ("\n" in a
// line stands for a line feed), one per line between brackets.
#include "rules/regex_cache.h"
#include "split/sent_spliter.h"
#include "sentence_limits.h"
#include "sentence_tables.h"
#include "utf.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using concordel::cases::CaseTable;
using concordel::cases::SentenceCase;

std::string Utf8(const std::u16string& s) { return kestrin::utf::Utf16ToUtf8String(s); }

// Builds a fresh regex cache and splitter on every call, as an alignment call does, and returns
// each segment as a substring of the text. It returns an empty list when splitting fails.
std::vector<std::u16string> Split(const std::u16string& rules, int lang_id,
                                  const std::u16string& text) {
  concordel::CRegexCache cache;
  concordel::CSentSpliter spliter(&cache, lang_id, rules);
  concordel::SegmentList segments;
  std::vector<std::u16string> out;
  // The splitter takes the length in bytes, so the count of UTF-16 units is doubled.
  if (!spliter.Split(text.c_str(), static_cast<int>(text.size() * 2), segments)) return out;
  for (const auto& s : segments) {
    // A segment's last index is inclusive and is clamped to the text's final unit. For a 5-unit
    // text, segment {3, 9} becomes {3, 4}, so substr(3, 2); a segment starting past the clamped
    // end is dropped.
    const int last = std::min<int>(s.last, static_cast<int>(text.size()) - 1);
    if (s.first <= last) out.push_back(text.substr(s.first, last - s.first + 1));
  }
  return out;
}

std::string Show(const std::vector<std::u16string>& sentences) {
  std::string all;
  for (const auto& s : sentences) all += "[" + Utf8(s) + "] ";
  return all;
}

int SplitLines(const std::u16string& rules, int lang_id) {
  std::string line;
  while (std::getline(std::cin, line)) {
    // Each two-character sequence backslash and n becomes one line feed, and the search starts
    // again from the beginning. For example, "a\nb" becomes a, LF, b.
    for (size_t at; (at = line.find("\\n")) != std::string::npos;) line.replace(at, 2, "\n");
    const auto text = kestrin::utf::Utf8ToUtf16String(line, kestrin::utf::Mode::kLenient);
    for (const auto& s : Split(rules, lang_id, text)) std::printf("[%s]\n", Utf8(s).c_str());
    // A blank line separates the sentences of one input line from those of the next.
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  int split_lang = -1;
  std::string rules_file = KESTRIN_SOURCE_DIR "/concordel/data/word_info.cfg";
  // Later arguments override earlier ones. A --split with no following argument falls through and
  // is taken as the rules file.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--split") == 0 && i + 1 < argc) {
      split_lang = std::atoi(argv[++i]);
    } else {
      rules_file = argv[i];
    }
  }
  const auto rules = kestrin::utf::Utf8ToUtf16String(rules_file, kestrin::utf::Mode::kLenient);
  // split_lang starts at -1, so only --split selects line mode; atoi of a non-number gives 0,
  // which still enters it.
  if (split_lang >= 0) return SplitLines(rules, split_lang);

  struct Tally {
    int passed = 0;
    int total = 0;
  };
  std::map<std::string, Tally> by_language;
  std::map<std::string, Tally> by_kind;
  std::vector<std::string> order;
  Tally all;
  for (const CaseTable& table : concordel::cases::AllTables()) {
    // Languages are recorded in the order the tables first give them, so the per-language report
    // follows table order; kinds print in map key order.
    if (!by_language.count(table.language)) order.push_back(table.language);
    for (const SentenceCase& row : table.rows) {
      const auto got = Split(rules, table.lang_id, row.text);
      // A row passes only when both the count and the text of every sentence match exactly.
      const bool ok = got == row.sentences;
      // Each row counts three times: toward its language, its kind and the overall tally.
      for (Tally* t : {&by_language[table.language], &by_kind[table.kind], &all}) {
        t->total += 1;
        t->passed += ok ? 1 : 0;
      }
      if (!ok && verbose) {
        std::printf("FAIL %s (%d) %s: %s\n  want %s\n  got  %s\n", table.language, table.lang_id,
                    table.kind, Utf8(row.text).c_str(), Show(row.sentences).c_str(),
                    Show(got).c_str());
      }
    }
  }
  std::printf("Rules: %s\n\n%-26s %7s %7s %7s\n", rules_file.c_str(), "language", "passed", "rows",
              "rate");
  for (const auto& name : order) {
    const Tally& t = by_language[name];
    std::printf("%-26s %7d %7d %6.1f%%\n", name.c_str(), t.passed, t.total,
                100.0 * t.passed / t.total);
  }
  std::printf("\n%-26s %7s %7s %7s\n", "kind", "passed", "rows", "rate");
  for (const auto& [name, t] : by_kind) {
    std::printf("%-26s %7d %7d %6.1f%%\n", name.c_str(), t.passed, t.total,
                100.0 * t.passed / t.total);
  }
  std::printf("\n%-26s %7d %7d %6.1f%%\n", "all", all.passed, all.total,
              100.0 * all.passed / all.total);

  // Beyond the data: rows only the scanner or the splitter could pass.
  std::printf("\nBeyond the rules (not tested; the scanner or the splitter decides):\n");
  // These rows are shown one by one but kept out of every tally. Line feeds are printed as \n so
  // each row stays on one line.
  for (const CaseTable& table : concordel::cases::LimitTables()) {
    for (const SentenceCase& row : table.rows) {
      const auto got = Split(rules, table.lang_id, row.text);
      std::string shown = Utf8(row.text);
      for (size_t at; (at = shown.find('\n')) != std::string::npos;) shown.replace(at, 1, "\\n");
      std::printf("  %-4s %s, %s: %s\n", got == row.sentences ? "pass" : "FAIL", table.language,
                  table.kind, shown.c_str());
      if (verbose && got != row.sentences) std::printf("       got  %s\n", Show(got).c_str());
    }
  }
  return 0;
}

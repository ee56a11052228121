// Tables of sentences, per language and kind, that the shipped word_info.cfg
// must split as a reader of the language would. Shared by
// sentence_rules_test.cpp and the pass-rate benchmark in bench/concordel-split.
//
// Each row is a text and the sentences expected from it, in order, each
// exactly as it stands in the text (white space between sentences belongs
// to none). All sentences are written for these tables.
#pragma once

#include <string>
#include <vector>

namespace concordel::cases {

struct SentenceCase {
  std::u16string text;
  std::vector<std::u16string> sentences;
};

struct CaseTable {
  const char* language;
  int lang_id;
  const char* kind;
  std::vector<SentenceCase> rows;
};

}  // namespace concordel::cases

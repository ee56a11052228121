// Every table of sentence cases, language group by language group.
#pragma once

#include "sentence_cases.h"
#include "sentence_cases_english.h"

namespace concordel::cases {

inline std::vector<CaseTable> AllTables() {
  std::vector<CaseTable> all;
  for (const auto* group : {&EnglishTables()}) {
    all.insert(all.end(), group->begin(), group->end());
  }
  return all;
}

}  // namespace concordel::cases

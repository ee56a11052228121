// Every table of sentence cases, language group by language group.
#pragma once

#include "sentence_cases.h"
#include "sentence_cases_asia_other_scripts.h"
#include "sentence_cases_cyrillic_greek.h"
#include "sentence_cases_english.h"
#include "sentence_cases_north_central_europe.h"
#include "sentence_cases_west_europe.h"

namespace concordel::cases {

// Concatenates copies of the five groups in a fixed order, English first and the Asian and other
// scripts last. It returns by value, so each call copies every row and the caller owns the result.
inline std::vector<CaseTable> AllTables() {
  std::vector<CaseTable> all;
  for (const auto* group : {&EnglishTables(), &WestEuropeTables(), &NorthCentralEuropeTables(),
                            &CyrillicGreekTables(), &AsiaOtherScriptsTables()}) {
    all.insert(all.end(), group->begin(), group->end());
  }
  return all;
}

}  // namespace concordel::cases

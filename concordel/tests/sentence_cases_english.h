// English sentence cases.
#pragma once

#include "sentence_cases.h"

namespace concordel::cases {

// Holds one English row, which checks that the period of 'Mr.' before a name does not end the
// sentence while the one after 'came.' does.
inline const std::vector<CaseTable>& EnglishTables() {
  static const std::vector<CaseTable> tables = {
      {"English", 2, "abbreviations",
       {
           {u"Mr. Smith came. He sat.", {u"Mr. Smith came.", u"He sat."}},
       }},
  };
  return tables;
}

}  // namespace concordel::cases

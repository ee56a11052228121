// Sentences that a reader splits one way and no rules file can: the
// scanner or the splitter decides them, not the data (a stop inside a
// chunk is never judged, a lone stop and a line feed are always
// candidates, a rule sees one character of the next word). Not tested; the
// pass-rate benchmark prints them apart, so a change to the scanner or the
// splitter shows what it reaches.
#pragma once

#include "sentence_cases.h"

namespace concordel::cases {

inline const std::vector<CaseTable>& LimitTables() {
  static const std::vector<CaseTable> tables = {
      {"English", 2, "no space after the stop",
       {{u"It ended.Then it began.", {u"It ended.", u"Then it began."}}}},
      {"English", 2, "spaced ellipsis",
       {{u"He waited . . . and left.", {u"He waited . . . and left."}}}},
      {"English", 2, "line broken inside a sentence",
       {{u"The cat sat\non the mat.", {u"The cat sat\non the mat."}}}},
      {"English", 2, "list without stops",
       {{u"1) red 2) blue", {u"1) red", u"2) blue"}}}},
      {"English", 2, "one character in view",
       {{u"I live in the U.S. How about you?", {u"I live in the U.S.", u"How about you?"}},
        {u"See p. 5. Then go on.", {u"See p. 5.", u"Then go on."}}}},
      {"German", 5, "closing quote the tables call opening",
       {{u"Er sagte: \u201eIch komme.\u201c Dann ging er.",
         {u"Er sagte: \u201eIch komme.\u201c", u"Dann ging er."}},
        {u"Er rief: \u00bbHalt!\u00ab Wir blieben.", {u"Er rief: \u00bbHalt!\u00ab", u"Wir blieben."}}}},
      {"French", 4, "two marks standing alone",
       {{u"Quoi ?! Impossible !", {u"Quoi ?!", u"Impossible !"}}}},
      {"Japanese", 3, "quotation followed by a particle",
       {{u"\u300c\u884c\u304f\u3002\u300d\u3068\u8a00\u3063\u305f\u3002",
         {u"\u300c\u884c\u304f\u3002\u300d\u3068\u8a00\u3063\u305f\u3002"}}}},
      {"Thai", 20, "sentences separated by spaces",
       {{u"\u0e09\u0e31\u0e19\u0e44\u0e1b \u0e40\u0e02\u0e32\u0e21\u0e32",
         {u"\u0e09\u0e31\u0e19\u0e44\u0e1b", u"\u0e40\u0e02\u0e32\u0e21\u0e32"}}}},
  };
  return tables;
}

}  // namespace concordel::cases

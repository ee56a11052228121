// The two alignment calls behind the exports: each builds every object it
// needs, aligns once and destroys them all before it returns.
#pragma once

#include <cstdint>

namespace concordel {

// Result codes as the exports document them: L > 0 (the buffer is stored in
// *result), 0 no alignment (*result unchanged), -1 the buffer could not be
// made (*result null). May throw (memory exhaustion, a rule pattern that
// does not compile); the export layer turns that into 0.
// REQUIRES: texts and result not null, byte counts not negative.
int32_t SentenceAlign(const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
                      const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                      char16_t** result, bool useDict);
int32_t ParagraphAlign(const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
                       const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
                       char16_t** result, bool useDict);

}  // namespace concordel

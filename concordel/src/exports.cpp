// The exported C functions: a thin layer that checks arguments, calls the
// C++ classes and lets no exception out.
#include <exception>
#include <string>

#include "align/align_operations.h"
#include "align/align_result.h"
#include "concordel.h"
#include "rules/config_path.h"
#include "align/process_state.h"

using concordel::ProcessDictionary;

extern "C" {

CONCORDEL_EXPORT int32_t SetConcordelConfigPath(const char16_t* configDir) {
  // A null directory returns -1 and leaves the current setting unchanged.
  if (configDir == nullptr) return -1;
  try {
    concordel::SetConfigDirectory(std::u16string(configDir));
    return 0;
  } catch (...) {
    return -1;  // the previous setting stays
  }
}

CONCORDEL_EXPORT int32_t LoadDictionary(void) {
  // The directory is read at call time, so a later SetConcordelConfigPath takes effect only on the
  // next LoadDictionary; any exception marks the dictionary as not loaded, and the return is 0
  // only when loading succeeded.
  concordel::CDictionary& dict = ProcessDictionary();
  try {
    dict.directory = concordel::ConfigDirectory();
    dict.loaded = dict.LoadPairDictionary();
  } catch (...) {
    dict.loaded = false;
  }
  return dict.loaded ? 0 : -1;
}

CONCORDEL_EXPORT int32_t SentenceAlignOperation(const char16_t* srcText, int32_t srcBytes,
                                                int32_t srcLangId, const char16_t* tgtText,
                                                int32_t tgtBytes, int32_t tgtLangId,
                                                char16_t** result, int32_t useDict) {
  // Null pointers or negative sizes return 0, the same value an exception gives, so callers cannot
  // tell the two apart; any nonzero useDict counts as true.
  if (!result || !srcText || !tgtText || srcBytes < 0 || tgtBytes < 0) return 0;
  try {
    return concordel::SentenceAlign(srcText, srcBytes, srcLangId, tgtText, tgtBytes, tgtLangId,
                                    result, useDict != 0);
  } catch (...) {
    return 0;
  }
}

CONCORDEL_EXPORT int32_t ParagraphAlignOperation(const char16_t* srcText, int32_t srcBytes,
                                                 int32_t srcLangId, const char16_t* tgtText,
                                                 int32_t tgtBytes, int32_t tgtLangId,
                                                 char16_t** result, int32_t useDict) {
  // Checked and guarded the same way as SentenceAlignOperation.
  if (!result || !srcText || !tgtText || srcBytes < 0 || tgtBytes < 0) return 0;
  try {
    return concordel::ParagraphAlign(srcText, srcBytes, srcLangId, tgtText, tgtBytes,
                                     tgtLangId, result, useDict != 0);
  } catch (...) {
    return 0;
  }
}

CONCORDEL_EXPORT int32_t ConcordelReleaseOperation(char16_t** result) {
  // Returns -1 when there is no result to free; otherwise hands it to FreeAlignResult.
  if (result == nullptr || *result == nullptr) return -1;
  concordel::FreeAlignResult(*result);
  return 0;
}

}  // extern "C"

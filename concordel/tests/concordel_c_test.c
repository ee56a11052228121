/* The public header compiled as plain C and used through the shared
 * library, as a C caller would. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "concordel.h"
#include "kestrin_check.h"

/* The named results keep the values callers were given. */
_Static_assert(CONCORDEL_OK == 0 && CONCORDEL_ERROR == -1 && CONCORDEL_NO_ALIGNMENT == 0 &&
                   CONCORDEL_NO_MEMORY == -1 && CONCORDEL_JOINED_LANG_ID == 1,
               "results");
_Static_assert(CONCORDEL_PAIR_SEPARATOR == 0xFFFF && CONCORDEL_PAIR_END == 0x000A, "separators");

/* An ASCII string as UTF-16 in buf; returns the unit count. */
static int32_t U16(const char* s, char16_t* buf) {
  int32_t n = 0;
  for (; s[n]; ++n) buf[n] = (char16_t)(unsigned char)s[n];
  buf[n] = 0;
  return n;
}

int main(void) {
  char16_t dir[512], src[128], tgt[128];
  char16_t* result = NULL;
  int32_t ns, nt, length, i;
  static const char kPairs[] = "One two.\xff" "Eins zwei.\nThree.\xff" "Drei.";

  CHECK(SetConcordelConfigPath(NULL) == -1);
  U16(KESTRIN_SOURCE_DIR "/concordel/data", dir);
  CHECK(SetConcordelConfigPath(dir) == 0);

  ns = U16("One two. Three.", src);
  nt = U16("Eins zwei. Drei.", tgt);
  length = SentenceAlignOperation(src, ns * 2, 2, tgt, nt * 2, 5, &result, 0);
  CHECK(length == (int32_t)strlen(kPairs) + 1);
  if (length > 0 && result != NULL) {
    for (i = 0; i + 1 < length; ++i) {
      char16_t expected = kPairs[i] == '\xff' ? (char16_t)CONCORDEL_PAIR_SEPARATOR
                                              : (char16_t)(unsigned char)kPairs[i];
      CHECK(result[i] == expected);
    }
    CHECK(result[length - 1] == 0);
    CHECK(ConcordelReleaseOperation(&result) == 0);
  }

  result = NULL;
  length = ParagraphAlignOperation(src, ns * 2, 2, tgt, nt * 2, 5, &result, 1);
  CHECK(length == ns + nt + 2);
  if (length > 0) CHECK(ConcordelReleaseOperation(&result) == 0);

  result = NULL;
  CHECK(SentenceAlignOperation(src, -1, 2, tgt, nt * 2, 5, &result, 0) == 0);
  CHECK(result == NULL);
  CHECK(ConcordelReleaseOperation(&result) == -1);
  CHECK(ConcordelReleaseOperation(NULL) == -1);

  /* No "0_1.txt" in the rules directory. */
  CHECK(LoadDictionary() == -1);

  return CheckResult("concordel C interface");
}

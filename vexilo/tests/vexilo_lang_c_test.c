/* The language and text functions used as a C caller would. */
#include <stdio.h>
#include <string.h>
#include <uchar.h>

#include "vexilo.h"
#include "kestrin_check.h"

/* The named results and flags keep the values callers were given. */
_Static_assert(VEXILO_OK == 0 && VEXILO_ERROR == -1, "results");
_Static_assert(VEXILO_LOAD_OK == 0 && VEXILO_LOAD_NO_TABLE == -1 && VEXILO_LOAD_NO_FILE == -2 &&
                   VEXILO_LOAD_EMPTY == -3 && VEXILO_LOAD_NO_BUFFER == -4 &&
                   VEXILO_LOAD_NOT_ARRAY == -5,
               "load results");
_Static_assert(VEXILO_SPLIT_LOWER_CASE == 1 && VEXILO_SPLIT_KEEP_SPACE == 2 &&
                   VEXILO_SPLIT_SYMBOLS_ALONE == 4 && VEXILO_SPLIT_SYMBOLS_AS_SPACE == 8,
               "split flags");
_Static_assert(VEXILO_SIGN_TEXT == 0 && VEXILO_SIGN_FILTERED == 1, "sign modes");

int main(void) {
  CHECK(GetLangIDByISOCode(u"ZH-TW") == 45);
  CHECK(GetLangIDByISOCode(u"") == -1);

  /* Before any load: no path, no data. */
  DetectLangResult r[2];
  CHECK(LoadLangData() == -2);
  CHECK(IsLangOfChar(20, 0x0E01) == 0);
  CHECK(DetectLang(u"\u0E01", 10, r, 2) == 0);

  /* The shipped data, through a UTF-16 copy of its folder name. */
  const char* dir = KESTRIN_SOURCE_DIR "/vexilo/data";
  char16_t dir16[1024];
  size_t n = strlen(dir);
  CHECK(n < 1024);
  for (size_t i = 0; i <= n && i < 1024; ++i) dir16[i] = (unsigned char)dir[i];
  CHECK(SetConfigPath(NULL) == -1);
  CHECK(SetConfigPath(dir16) == 0);
  CHECK(LoadLangData() == 0);
  CHECK(IsLangOfChar(20, 0x0E01) == 1);
  CHECK(DetectLang(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", 100, r, 2) >= 1);
  CHECK(r[0].langId == 20 && r[0].count == 7);

  char16_t tokens[32];
  CHECK(SplitWordSimple(u"Hello, world!", tokens, 32, 8) == 1);
  CHECK(tokens[5] == 0xFFFF && tokens[11] == 0);
  CHECK(TextFilter(u"Hello, world!", tokens, 32, 8) == 11);
  CHECK(CalMatchRate(u"Hello World", 12, u"hello world", 12, 0) == 99);

  char16_t sign[35];
  CHECK(CalcTextSign(u"", sign, 35, 0, 0) == 0);
  CHECK(sign[0] == 'D' && sign[31] == 'E' && sign[32] == 0);

  return CheckResult("vexilo language and text C interface");
}

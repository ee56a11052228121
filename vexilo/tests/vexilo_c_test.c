/* Uses the header and the shared library as a C caller would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <uchar.h>

#include "vexilo.h"

static int failures = 0;

#define CHECK(cond)                                           \
  do {                                                        \
    if (!(cond)) {                                            \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                             \
    }                                                         \
  } while (0)

int main(void) {
  CHECK(GetCharType(0x4E2D) == CHARTYPE_CJK);
  CHECK(GetCharType('|') == CHARTYPE_LETTER);
  CHECK(GetSymbolType('(') == SYMTYPE_OPEN);
  CHECK(GetCloseSymbol('(') == ')');
  CHECK(GetOpenSymbol(0x300B) == 0x300A);
  CHECK(UpperCaseCh('a') == 'A');
  CHECK(MultiLangChICmp('A', 'a') == 0);

  const char16_t src[] = u"ABCDE";
  char16_t dst[10] = {0};
  CHECK(LowerCase(src, 3, dst, 10) == 0);
  CHECK(dst[0] == 'a' && dst[2] == 'c' && dst[3] == 0);
  CHECK(LowerCase(src, 0, dst, 10) == -1);

  char16_t text[] = u"Mixed 中文";
  CHECK(UpperCase2(text) == 0);
  CHECK(text[1] == 'I' && text[6] == 0x4E2D);
  CHECK(MultiLangStrICmp(u"abc", u"ABC") == 0);
  CHECK(MultiLangStrICmp(NULL, u"x") == 0);
  CHECK(IsLatinLike(u"") == 1);
  CHECK(IsLatinLike(text) == 0);

  /* Exported by name; internals such as the tables stay hidden. */
  CHECK(dlsym(RTLD_DEFAULT, "GetCharType") != NULL);
  CHECK(dlsym(RTLD_DEFAULT, "MultiLangStrICmp") != NULL);
  CHECK(dlsym(RTLD_DEFAULT, "_ZN7kestrin13CharTypeTableE") == NULL);
  CHECK(dlsym(RTLD_DEFAULT, "_ZN7kestrin13LowerCloseMapE") == NULL);

  if (failures == 0) printf("vexilo C interface: ok\n");
  return failures == 0 ? 0 : 1;
}

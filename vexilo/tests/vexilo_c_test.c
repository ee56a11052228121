/* Uses the header and the shared library as a C caller would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <uchar.h>

#include "vexilo.h"
#include "kestrin_check.h"

/* Calls the character classification, case mapping and case-insensitive comparison functions
   through the plain C header, then checks which symbols can be found at run time. Each CHECK
   records its outcome, and main returns whatever CheckResult reports. */
int main(void) {
  CHECK(GetCharType(0x4E2D) == CHARTYPE_CJK);
  /* '|' is classed as a letter, not as a symbol. */
  CHECK(GetCharType('|') == CHARTYPE_LETTER);
  CHECK(GetSymbolType('(') == SYMTYPE_OPEN);
  CHECK(GetCloseSymbol('(') == ')');
  CHECK(GetOpenSymbol(0x300B) == 0x300A);
  CHECK(UpperCaseCh('a') == 'A');
  CHECK(MultiLangChICmp('A', 'a') == 0);

  const char16_t src[] = u"ABCDE";
  char16_t dst[10] = {0};
  /* Only the first three units are lowered, and dst[3] becomes the NUL. */
  CHECK(LowerCase(src, 3, dst, 10) == 0);
  CHECK(dst[0] == 'a' && dst[2] == 'c' && dst[3] == 0);
  CHECK(LowerCase(src, 0, dst, 10) == -1);

  char16_t text[] = u"Mixed 中文";
  CHECK(UpperCase2(text) == 0);
  CHECK(text[1] == 'I' && text[6] == 0x4E2D);
  CHECK(MultiLangStrICmp(u"abc", u"ABC") == 0);
  /* A null string compares as equal to "x". */
  CHECK(MultiLangStrICmp(NULL, u"x") == 0);
  /* An empty string counts as Latin-like. The text with CJK does not. */
  CHECK(IsLatinLike(u"") == 1);
  CHECK(IsLatinLike(text) == 0);

  /* Exported by name; internals such as the tables stay hidden. */
  CHECK(dlsym(RTLD_DEFAULT, "GetCharType") != NULL);
  CHECK(dlsym(RTLD_DEFAULT, "MultiLangStrICmp") != NULL);
  CHECK(dlsym(RTLD_DEFAULT, "_ZN7kestrin13CharTypeTableE") == NULL);
  CHECK(dlsym(RTLD_DEFAULT, "_ZN7kestrin13LowerCloseMapE") == NULL);

  return CheckResult("vexilo C interface");
}

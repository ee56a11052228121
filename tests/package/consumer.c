/*
 * Calls a few functions from the installed public headers. The exit status names the first check
 * that failed, or is 0 when every check passed.
 */
#include <concordel.h>
#include <trevado.h>
#include <vexilo.h>

#include <stddef.h>

int main(void) {
  const char16_t text[] = u"ABC";
  char16_t lower[4];
  if (LowerCase(text, 3, lower, 4) != 0 || lower[0] != u'a') return 1;
  if (GetCharType(u'5') != CHARTYPE_DIGIT) return 2;

  datrie_dict_t dict = datrie_dict_create(1 << 20, "");
  if (dict == NULL) return 3;
  datrie_dict_delete(dict);

  char16_t* result = NULL;
  return ConcordelReleaseOperation(&result) == -1 ? 0 : 4;
}

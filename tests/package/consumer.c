#include <vexilo.h>

int main(void) {
  const char16_t text[] = u"ABC";
  char16_t lower[4];
  if (LowerCase(text, 3, lower, 4) != 0) return 1;
  return (lower[0] == u'a' && GetCharType(u'5') == CHARTYPE_DIGIT) ? 0 : 1;
}

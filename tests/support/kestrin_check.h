/* CHECK for the plain C tests of the public headers: a failed condition is
 * reported with its place and counted; main ends with
 * return CheckResult("what was tested"). */
#ifndef KESTRIN_CHECK_H_
#define KESTRIN_CHECK_H_

#include <stdio.h>

static int kestrin_check_failures = 0;

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++kestrin_check_failures;                                          \
    }                                                                    \
  } while (0)

/* Reports the outcome; the program's exit status, 0 when every CHECK held. */
static int CheckResult(const char* what) {
  if (kestrin_check_failures == 0) {
    printf("%s: ok\n", what);
    return 0;
  }
  fprintf(stderr, "%s: %d check(s) failed\n", what, kestrin_check_failures);
  return 1;
}

#endif /* KESTRIN_CHECK_H_ */

/* The public header used from plain C against the shared library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trevado.h"
#include "kestrin_check.h"

/* The named results keep the values callers were given. */
_Static_assert(TREVADO_OK == 0 && TREVADO_ERROR == -1 && TREVADO_NOT_FOUND == 0 &&
                   TREVADO_FOUND == 1 && TREVADO_NO_TERM == -1 && TREVADO_STALE == -2,
               "results");
_Static_assert(TREVADO_ID_PER_TRIE == 10000000 && TREVADO_MAX_PREFIX_RESULTS == 512, "limits");

int main(void) {
  /* Pinning the struct sizes makes any change to the result layout show up here, where C and the
     library must agree. */
  CHECK(sizeof(datrie_exact_result) == 2056);
  CHECK(sizeof(datrie_term_result) == 2312);
  CHECK(datrie_dict_load(NULL) == -1);
  datrie_dict_delete(NULL);

  datrie_dict_t dict = datrie_dict_create(-1, "");
  CHECK(dict != NULL);
  /* The add result is the new term's id, given in order: 0, then 1; a NULL info is accepted. */
  CHECK(datrie_dict_add(dict, "New York", "纽约", 0) == 0);
  CHECK(datrie_dict_add(dict, "york", NULL, 0) == 1);

  datrie_exact_result exact;
  /* Search input is normalised first, so upper case finds the term, and the stored info comes back
     ending in a newline. */
  CHECK(datrie_dict_exactsearch(dict, "NEW YORK", &exact) == 1);
  CHECK(exact.id == 0);
  CHECK(strcmp(exact.info, "纽约\n") == 0);

  /* The results go on the heap: each one is 2312 bytes. */
  datrie_term_result *terms = calloc(8, sizeof *terms);
  CHECK(terms != NULL);
  /* Text outside the dictionary still yields terms, with id -1. */
  CHECK(datrie_dict_get_terms(dict, "I love New York", terms, 8) == 3);
  CHECK(strcmp(terms[2].term, "new york") == 0 && terms[2].id == 0);
  CHECK(strcmp(terms[0].term, "i") == 0 && terms[0].id == -1);
  CHECK(datrie_dict_prefixsearch(dict, "y", terms, 8) == 1);
  CHECK(strcmp(terms[0].term, "york") == 0 && terms[0].id == 1);
  free(terms);

  /* Deleting the info keeps the term itself. */
  CHECK(datrie_del_extinfo(dict, "new york", "纽约") == 0);
  CHECK(datrie_dict_exactsearch(dict, "new york", &exact) == 1);
  CHECK(exact.info[0] == '\0');
  datrie_dict_delete(dict);

  return CheckResult("trevado C interface");
}

// The C surface: null handles and null arguments.
#include <gtest/gtest.h>

#include "trevado.h"

namespace {

// Every export is called with a null handle and must answer -1 instead of dereferencing it. The
// results are gathered in the array first, so all nine calls run even if one misbehaves. Deleting
// a null handle must simply return.
TEST(StoreExports, NullHandleGivesMinusOne) {
  datrie_exact_result exact;
  datrie_term_result terms[1];
  const std::pair<const char*, int> cases[] = {
      {"load", datrie_dict_load(nullptr)},
      {"import", datrie_dict_import(nullptr, "x")},
      {"add", datrie_dict_add(nullptr, "x", nullptr, 0)},
      {"del_extinfo", datrie_del_extinfo(nullptr, "x", "y")},
      {"exactsearch", datrie_dict_exactsearch(nullptr, "x", &exact)},
      {"prefixsearch", datrie_dict_prefixsearch(nullptr, "x", terms, 1)},
      {"get_terms", datrie_dict_get_terms(nullptr, "x", terms, 1)},
      {"flush", datrie_dict_flush(nullptr)},
      {"dump", datrie_dict_dump(nullptr, 0, nullptr)},
  };
  for (const auto& [name, result] : cases) EXPECT_EQ(result, -1) << name;
  datrie_dict_delete(nullptr);
}

// With a real handle, null text arguments split two ways. Import, add with a null term and
// del_extinfo refuse with -1. The searches and get_terms report no match (0). A null extra string
// is allowed: the term gets value 0 in a store never loaded.
TEST(StoreExports, NullArguments) {
  datrie_dict_t dict = datrie_dict_create(-1, nullptr);  // null dir: ""
  ASSERT_NE(dict, nullptr);
  datrie_exact_result exact;
  datrie_term_result terms[1];
  EXPECT_EQ(datrie_dict_import(dict, nullptr), -1);
  EXPECT_EQ(datrie_dict_add(dict, nullptr, "x", 0), -1);
  EXPECT_EQ(datrie_dict_add(dict, "t", nullptr, 0), 0);
  EXPECT_EQ(datrie_dict_exactsearch(dict, nullptr, &exact), 0);
  EXPECT_EQ(datrie_dict_exactsearch(dict, "t", nullptr), 0);
  EXPECT_EQ(datrie_dict_prefixsearch(dict, nullptr, terms, 1), 0);
  EXPECT_EQ(datrie_dict_prefixsearch(dict, "t", nullptr, 1), 0);
  EXPECT_EQ(datrie_dict_get_terms(dict, nullptr, terms, 1), 0);
  EXPECT_EQ(datrie_del_extinfo(dict, nullptr, "x"), -1);
  EXPECT_EQ(datrie_del_extinfo(dict, "t", nullptr), -1);
  datrie_dict_delete(dict);
}

}  // namespace

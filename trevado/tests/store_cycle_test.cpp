// One full life of a dictionary through the exports: create, import, add,
// flush, delete, create again, load, add more, search and dump. The saved
// node array is compared byte for byte with a trie fed the same insertions,
// and ext.txt with the text derived by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datrie/da.h"
#include "store_test_util.h"
#include "trevado.h"

namespace {

using double_array_trie::test::read_file;
using double_array_trie::test::ScratchDir;
using double_array_trie::test::write_file;

TEST(StoreCycle, CreateImportAddFlushLoadSearchDump) {
  ScratchDir scratch;
  const std::string dir = scratch.file("dict");  // made by flush
  const std::string pairs = scratch.file("pairs.txt");
  write_file(pairs, "Apple\t苹果\r\nNew York\t纽约\n\tx\nno tab here\n");

  datrie_dict_t dict = datrie_dict_create(-1, dir.c_str());
  ASSERT_NE(dict, nullptr);
  ASSERT_EQ(datrie_dict_import(dict, pairs.c_str()), 0);
  // Never loaded: values start at 0, in the order the sides were added.
  EXPECT_EQ(datrie_dict_add(dict, "APPLE", "fruit", 0), 0);
  EXPECT_EQ(datrie_dict_add(dict, "apple", "fruit", 0), 0);  // attached once
  EXPECT_EQ(datrie_dict_add(dict, "Banana", "香蕉", 0), 5);
  EXPECT_EQ(datrie_dict_flush(dict), 0);
  datrie_dict_delete(dict);

  EXPECT_EQ(read_file(dir + "/ext.txt"),
            "0 苹果\r\n0 fruit\r\n1 Apple\r\n2 纽约\r\n3 New York\r\n4 \r\n5 香蕉\r\n");
  datrie::da model;
  const char* keys[] = {"apple", "苹果", "new york", "纽约", "x", "banana"};
  for (int v = 0; v < 6; ++v) model.update(keys[v], std::strlen(keys[v]), v);
  ASSERT_EQ(model.save(scratch.file("model.trie")), 0);
  const std::string saved = read_file(dir + "/0.trie");
  EXPECT_EQ(saved.size() % 2048, 0u);
  EXPECT_EQ(saved, read_file(scratch.file("model.trie")));

  dict = datrie_dict_create(-1, dir.c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  // After a load the next value is the number of keys + 1.
  EXPECT_EQ(datrie_dict_add(dict, "Cherry", "樱桃", 0), 7);
  EXPECT_EQ(datrie_dict_add(dict, "banana", nullptr, 0), 5);

  datrie_exact_result exact{};
  ASSERT_EQ(datrie_dict_exactsearch(dict, "APPLE", &exact), 1);
  EXPECT_EQ(exact.id, 0);
  EXPECT_STREQ(exact.info, "苹果\nfruit\n");
  ASSERT_EQ(datrie_dict_exactsearch(dict, "cherry", &exact), 1);
  EXPECT_EQ(exact.id, 7);
  EXPECT_STREQ(exact.info, "樱桃\n");
  ASSERT_EQ(datrie_dict_exactsearch(dict, "x", &exact), 1);
  EXPECT_EQ(exact.id, 4);
  EXPECT_STREQ(exact.info, "\n");  // the empty partner of "\tx"

  datrie_term_result found[4] = {};
  ASSERT_EQ(datrie_dict_prefixsearch(dict, "N", found, 4), 1);
  EXPECT_STREQ(found[0].term, "new york");
  EXPECT_EQ(found[0].id, 2);
  EXPECT_STREQ(found[0].info, "纽约\n");

  datrie_term_result terms[8];
  ASSERT_EQ(datrie_dict_get_terms(dict, "I love New York and 苹果", terms, 8), 5);
  const std::pair<const char*, int64_t> expected[] = {
      {"i", -1}, {"love", -1}, {"new york", 2}, {"and", -1}, {"苹果", 1}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(terms[i].term, expected[i].first) << i;
    EXPECT_EQ(terms[i].id, expected[i].second) << i;
  }
  EXPECT_STREQ(terms[4].info, "Apple\n");

  const std::string listing = scratch.file("dump.txt");
  ASSERT_EQ(datrie_dict_dump(dict, 0, listing.c_str()), 7);
  const std::string dumped = read_file(listing);
  EXPECT_NE(dumped.find("id:120\tlen:1\tterm:x\n"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("len:8\tterm:new york\n"), std::string::npos) << dumped;
  EXPECT_LT(dumped.find("term:apple\n"), dumped.find("term:banana\n"));

  ASSERT_EQ(datrie_del_extinfo(dict, "apple", "fruit"), 0);
  ASSERT_EQ(datrie_dict_flush(dict), 0);
  datrie_dict_delete(dict);

  EXPECT_EQ(read_file(dir + "/ext.txt"),
            "0 苹果\r\n1 Apple\r\n2 纽约\r\n3 New York\r\n4 \r\n5 香蕉\r\n7 樱桃\r\n");
  datrie::da reloaded;
  ASSERT_EQ(reloaded.open(scratch.file("model.trie")), 0);
  reloaded.update("cherry", 6, 7);
  ASSERT_EQ(reloaded.save(scratch.file("model.trie")), 0);
  EXPECT_EQ(read_file(dir + "/0.trie"), read_file(scratch.file("model.trie")));
}

}  // namespace

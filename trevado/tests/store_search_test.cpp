// Exact and prefix search, term extraction and the info text of results.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datrie/da.h"
#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"
#include "store_test_util.h"
#include "trevado.h"
#include "utf.h"

namespace {

using double_array_trie::test::ScratchDir;
using double_array_trie::test::write_file;

class StoreSearch : public ::testing::Test {
 protected:
  StoreSearch() : dict_(datrie_dict_create(-1, "")) {}
  ~StoreSearch() override { datrie_dict_delete(dict_); }

  int add(const char* term, const char* ext = nullptr) {
    return datrie_dict_add(dict_, term, ext, 0);
  }

  // term:id pairs of datrie_dict_get_terms, in output order.
  std::vector<std::pair<std::string, int64_t>> terms(const std::string& text, int max = 64) {
    std::vector<datrie_term_result> out(static_cast<std::size_t>(max));
    const int n = datrie_dict_get_terms(dict_, text.c_str(), out.data(), max);
    std::vector<std::pair<std::string, int64_t>> result;
    for (int i = 0; i < n; ++i) result.emplace_back(out[i].term, out[i].id);
    return result;
  }

  datrie_dict_t dict_;
};

using Terms = std::vector<std::pair<std::string, int64_t>>;

TEST_F(StoreSearch, GetTermsMatchesLongestTermsBackwards) {
  const int york = add("york"), new_york = add("new york"), a = add("a");
  const int zh = add("中文词"), dash = add("a-b");
  const std::pair<const char*, Terms> cases[] = {
      {"I love New York", {{"i", -1}, {"love", -1}, {"new york", new_york}}},
      {"York", {{"york", york}}},
      {"a b a", {{"b", -1}, {"a", a}}},               // each term at its last occurrence
      {"New   York, new york", {{",", -1}, {"new york", new_york}}},
      {"中文 词", {{"中文词", zh}}},                   // no space after CJK
      {"see a-b.", {{"see", -1}, {"a-b", dash}, {".", -1}}},
      {"", {}},
      {"   ", {}},
      {"\xFF\xFE", {}},                               // invalid UTF-8 only
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(terms(text), expected) << text;
}

TEST_F(StoreSearch, GetTermsWithoutTrieListsEveryDistinctToken) {
  EXPECT_EQ(terms("b a, b"), (Terms{{"a", -1}, {",", -1}, {"b", -1}}));
}

TEST_F(StoreSearch, GetTermsZeroesAndCapsTheRecords) {
  add("w0");
  std::string text;
  for (int i = 0; i < 500; ++i) text += "w" + std::to_string(i) + " ";
  std::vector<datrie_term_result> out(400);
  std::memset(out.data(), 0xAB, out.size() * sizeof out[0]);
  ASSERT_EQ(datrie_dict_get_terms(dict_, text.c_str(), out.data(), 400), 400);
  EXPECT_STREQ(out[0].term, "w0");
  EXPECT_EQ(out[0].id, 0);
  EXPECT_STREQ(out[399].term, "w399");
  EXPECT_EQ(out[399].id, -1);
  EXPECT_EQ(out[399].info[0], 0);
  EXPECT_EQ(out[399].term[255], 0);

  std::memset(out.data(), 0xAB, out.size() * sizeof out[0]);
  ASSERT_EQ(datrie_dict_get_terms(dict_, "", out.data(), 3), 0);
  const datrie_term_result zero{};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&out[i], &zero, sizeof zero), 0) << i;
  EXPECT_EQ(static_cast<unsigned char>(out[3].term[0]), 0xAB);  // beyond maxCount
  EXPECT_EQ(datrie_dict_get_terms(dict_, "x", out.data(), 0), 0);
  EXPECT_EQ(datrie_dict_get_terms(dict_, nullptr, out.data(), 3), 0);
  EXPECT_EQ(datrie_dict_get_terms(dict_, "x", nullptr, 3), 0);
}

TEST_F(StoreSearch, GetTermsStaysFastOnManyUnknownTokens) {
  // About 2,000 tokens none of which are terms: quadratic candidates, each
  // answered without building it.
  add("zz top");
  std::string text;
  for (int i = 0; i < 2100; ++i) text += "a ";
  std::vector<datrie_term_result> out(4);
  EXPECT_EQ(datrie_dict_get_terms(dict_, text.c_str(), out.data(), 4), 1);
  EXPECT_STREQ(out[0].term, "a");

  // A long token makes every short candidate token-sized; a key that runs
  // along the whole text makes every walk long.
  std::string key;
  for (int i = 0; i < 600; ++i) key += "b ";
  key += "c";
  add(key.c_str());
  text = std::string(3000, 'q') + " ";
  for (int i = 0; i < 500; ++i) text += "b ";
  EXPECT_EQ(datrie_dict_get_terms(dict_, text.c_str(), out.data(), 4), 2);
  EXPECT_STREQ(out[1].term, "b");
}

TEST_F(StoreSearch, ExactSearchNormalisesInput) {
  datrie_exact_result out;
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_EQ(datrie_dict_exactsearch(dict_, "apple", &out), 0);  // no trie yet
  EXPECT_EQ(out.id, 0x5A5A5A5A5A5A5A5A);                         // untouched
  const int apple = add("Apple");
  EXPECT_EQ(datrie_dict_exactsearch(dict_, "APPLE", &out), 1);
  EXPECT_EQ(out.id, apple);
  EXPECT_EQ(datrie_dict_exactsearch(dict_, "appl", &out), 0);
  EXPECT_EQ(datrie_dict_exactsearch(dict_, "", &out), 0);
  EXPECT_EQ(datrie_dict_exactsearch(dict_, nullptr, &out), 0);
  EXPECT_EQ(datrie_dict_exactsearch(dict_, "apple", nullptr), 0);
}

// Regression: add lower-cased ASCII only while the searches normalise fully,
// so a term added with a capital outside ASCII could never be found.
TEST_F(StoreSearch, AddedTermsAreFoundAsTheyWereAdded) {
  const struct {
    const char* added;
    const char* key;  // as stored and listed
    const char* prefix;
  } cases[] = {
      {"Åland", "åland", "Å"},
      {"ÄPFEL", "äpfel", "äp"},
      {"ΣΟΦΙΑ", "σοφια", "Σ"},
      {"Москва", "москва", "МОС"},
      {"New York", "new york", "NEW"},
      {"中文词", "中文词", "中"},
      {"a-(b)", "a-(b)", "A-("},  // punctuation and brackets kept
      {"caf\xff", "caf", "caf"},  // invalid UTF-8 dropped, as the searches drop it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    const int value = add(c.added, "x");
    ASSERT_GE(value, 0);
    EXPECT_EQ(add(c.key), value);
    datrie_exact_result exact;
    ASSERT_EQ(datrie_dict_exactsearch(dict_, c.added, &exact), 1);
    EXPECT_EQ(exact.id, value);
    EXPECT_STREQ(exact.info, "x\n");
    datrie_term_result found[8];
    const int n = datrie_dict_prefixsearch(dict_, c.prefix, found, 8);
    bool listed = false;
    for (int i = 0; i < n; ++i) listed = listed || std::strcmp(found[i].term, c.key) == 0;
    EXPECT_TRUE(listed);
  }
}

TEST_F(StoreSearch, AddKeepsKeysThatNeedNoChangeAsTheyAre) {
  // The same keys through the store's own add, which takes them as given,
  // give the same node array byte for byte.
  double_array_trie::datrie_wrapper_imp direct(-1, "");
  for (const char* key : {"apple", "new york", "中文词", "x+y", "año", "a-(b)"}) {
    EXPECT_EQ(add(key), direct.add(key, nullptr, 0));
  }
  ScratchDir a, b;
  ASSERT_EQ(datrie_dict_dump(dict_, 0, a.file("keys").c_str()), 6);
  ASSERT_EQ(direct.dump(0, b.file("keys").c_str()), 6);
  EXPECT_EQ(double_array_trie::test::read_file(a.file("keys")),
            double_array_trie::test::read_file(b.file("keys")));
}

TEST_F(StoreSearch, PrefixSearchInKeyOrderAndCapped) {
  add("abd");
  add("ab");
  add("abc");
  add(std::string(300, 'q').c_str());
  datrie_term_result out[4];
  ASSERT_EQ(datrie_dict_prefixsearch(dict_, "AB", out, 4), 3);
  EXPECT_STREQ(out[0].term, "ab");
  EXPECT_STREQ(out[1].term, "abc");
  EXPECT_STREQ(out[2].term, "abd");
  ASSERT_EQ(datrie_dict_prefixsearch(dict_, "q", out, 4), 1);
  EXPECT_EQ(std::string(out[0].term), std::string(255, 'q'));
  EXPECT_EQ(datrie_dict_prefixsearch(dict_, "ab", out, 2), 2);
  EXPECT_EQ(datrie_dict_prefixsearch(dict_, "x", out, 4), 0);
  EXPECT_EQ(datrie_dict_prefixsearch(dict_, "", out, 4), 0);
  EXPECT_EQ(datrie_dict_prefixsearch(dict_, "ab", out, 0), 0);

  for (int i = 0; i < 600; ++i) add(("p" + std::to_string(1000 + i)).c_str());
  std::vector<datrie_term_result> many(1000);
  EXPECT_EQ(datrie_dict_prefixsearch(dict_, "p", many.data(), 1000), 512);
  EXPECT_STREQ(many[511].term, "p1511");
}

TEST_F(StoreSearch, PrefixSearchMatchesASortedModel) {
  std::mt19937 random(7);
  std::map<std::string, int> model;
  const char* pieces[] = {"a", "b", "c", "é"};
  for (int i = 0; i < 3000; ++i) {
    std::string key;
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) key += pieces[random() % 4];
    model.emplace(key, add(key.c_str()));
  }
  std::vector<datrie_term_result> out(40);
  for (const std::string prefix : {"a", "ab", "bé", "cc", "d", "abca", "ca", "é"}) {
    std::vector<std::pair<std::string, int64_t>> expected;
    for (auto it = model.lower_bound(prefix); it != model.end() && it->first.rfind(prefix, 0) == 0;
         ++it) {
      if (expected.size() < 40) expected.emplace_back(it->first, it->second);
    }
    const int n = datrie_dict_prefixsearch(dict_, prefix.c_str(), out.data(), 40);
    std::vector<std::pair<std::string, int64_t>> actual;
    for (int i = 0; i < n; ++i) actual.emplace_back(out[i].term, out[i].id);
    EXPECT_EQ(actual, expected) << prefix;
  }
}

// The searches of a dictionary shaped like the benchmark's (words, two-word
// phrases, Chinese terms, accented words, keys longer than a record's term)
// against a sorted model, byte for byte, with queries in mixed case, with
// accented capitals, cut inside a character or holding bytes that are no
// UTF-8. Each pass runs once walking the trie and then from its sorted copy
// of the keys, right after adding, after another change and after a load;
// then from the copy a load built, right after each of many adds.
TEST(StoreSearchModel, SearchesMatchASortedModelByteForByte) {
  ScratchDir scratch;
  datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
  std::mt19937 random(2027);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const char* letters[] = {"a", "b", "c", "d", "e", "n", "o", "s", "t", "u", "é", "ü", "ß", "-", "'"};
  const char* han[] = {"中", "文", "词", "典", "国", "人", "大", "学", "语", "料"};
  auto word = [&] {
    std::string w = pick(3) == 0 ? "un" : "";  // a crowd of more than 512 below "un"
    for (std::size_t n = 1 + pick(7); n > 0; --n) w += letters[pick(pick(4) == 0 ? 15 : 10)];
    return w;
  };
  std::map<std::string, std::pair<int, std::string>> model;  // key -> value, info text
  auto add = [&](const std::string& key) {
    std::string ext = pick(5) == 0 ? "x" + std::to_string(pick(100)) : "";
    const int v = datrie_dict_add(dict, key.c_str(), ext.empty() ? nullptr : ext.c_str(), 0);
    auto& entry = model[key];
    entry.first = v;
    // The store attaches a string to a value once.
    if (!ext.empty() && ("\n" + entry.second).find("\n" + ext + "\n") == std::string::npos) entry.second += ext + "\n";
  };
  for (int i = 0; i < 3000; ++i) {
    switch (i % 4) {
      case 0: add(word()); break;
      case 1: add(word() + " " + word()); break;
      case 2: {
        std::string t;
        for (std::size_t n = 2 + pick(3); n > 0; --n) t += han[pick(10)];
        add(t);
        break;
      }
      default: add(word() + (pick(50) == 0 ? std::string(300, 'q') : word())); break;
    }
  }

  // The query as a caller might type it: some capitals, now and then a byte
  // that is no UTF-8 or the first bytes of a character only.
  auto typed = [&](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z' && pick(3) == 0) c = static_cast<char>(c - 'a' + 'A');
    for (std::size_t at; (at = text.find("é")) != text.npos && pick(2) == 0;) text.replace(at, 2, "É");
    if (pick(8) == 0) text.insert(pick(text.size() + 1), "\xFF");
    if (pick(8) == 0) text += "\xE4\xB8";
    return text;
  };
  auto trip = [](const std::string& text) {
    std::u16string wide = kestrin::utf::Utf8ToUtf16Dropping(text);
    double_array_trie::normalize_units(wide);
    return kestrin::utf::Utf16ToUtf8Dropping(wide);
  };
  std::vector<std::string> prefixes, exact;
  std::vector<std::string> keys;
  for (const auto& entry : model) keys.push_back(entry.first);
  for (int i = 0; i < 1500; ++i) {
    const std::string& key = keys[pick(keys.size())];
    std::size_t end = 0;
    for (std::size_t chars = 1 + pick(4); end < key.size() && chars > 0; --chars) {
      ++end;
      while (end < key.size() && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80) ++end;
    }
    prefixes.push_back(typed(key.substr(0, end)));
    exact.push_back(typed(pick(4) == 0 ? key.substr(0, end) : key));
  }
  prefixes.push_back("UN");
  prefixes.push_back("\xFF");

  const int counts[] = {1, 16, 40, 600};
  std::vector<datrie_term_result> out(601), want(601);
  auto check_prefixes = [&](const std::vector<std::string>& queries, const char* when) {
    for (const std::string& query : queries) {
      const int max = counts[pick(4)];
      const std::string prefix = trip(query);
      const std::size_t used = static_cast<std::size_t>(std::min(max, 512)) + 1;
      std::memset(out.data(), 0xAB, used * sizeof out[0]);
      std::memset(want.data(), 0xAB, used * sizeof want[0]);
      int expected = 0;
      for (auto it = prefix.empty() ? model.end() : model.lower_bound(prefix);
           it != model.end() && it->first.compare(0, prefix.size(), prefix) == 0 &&
           expected < std::min(max, 512);
           ++it, ++expected) {
        datrie_term_result& r = want[static_cast<std::size_t>(expected)];
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.term, it->first.data(), std::min<std::size_t>(it->first.size(), 255));
        r.id = it->second.first;
        std::memcpy(r.info, it->second.second.data(), it->second.second.size());
      }
      ASSERT_EQ(datrie_dict_prefixsearch(dict, query.c_str(), out.data(), max), expected)
          << when << " " << ::testing::PrintToString(query);
      ASSERT_EQ(std::memcmp(out.data(), want.data(), used * sizeof out[0]), 0)
          << when << " " << ::testing::PrintToString(query) << " " << max;
    }
  };
  auto check_exact = [&](const std::vector<std::string>& queries, const char* when) {
    for (const std::string& query : queries) {
      datrie_exact_result got, expected;
      std::memset(&got, 0xAB, sizeof got);
      std::memset(&expected, 0xAB, sizeof expected);
      const auto it = model.find(trip(query));
      if (it != model.end()) {
        std::memset(&expected, 0, sizeof expected);
        expected.id = it->second.first;
        std::memcpy(expected.info, it->second.second.data(), it->second.second.size());
      }
      ASSERT_EQ(datrie_dict_exactsearch(dict, query.c_str(), &got), it != model.end() ? 1 : 0)
          << when << " " << ::testing::PrintToString(query);
      ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << when << " " << ::testing::PrintToString(query);
    }
  };
  auto passes = [&](const char* when) {
    for (int pass = 0; pass < 3; ++pass) {
      check_prefixes(prefixes, when);
      check_exact(exact, when);
    }
  };
  passes("after adding");
  add("unb");
  add("中文");
  passes("after a change");
  ASSERT_EQ(datrie_dict_flush(dict), 0);
  datrie_dict_delete(dict);
  dict = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  passes("after a load");

  // Adds on the loaded handle, each followed at once by searches for it and
  // around it, and enough of them that the sorted copy takes the added keys
  // in several times: extensions and beginnings of keys there, new words and
  // terms, one that sorts below every key and ones above.
  for (int i = 0; i < 700; ++i) {
    const std::string& some = keys[pick(keys.size())];
    std::string key;
    switch (i % 5) {
      case 0: key = some + word(); break;
      case 1: key = some.substr(0, 1 + pick(some.size())); break;
      case 2: key = word(); break;
      case 3: key = std::string(han[pick(10)]) + han[pick(10)] + (pick(2) ? han[pick(10)] : ""); break;
      default: key = i % 10 == 4 ? std::string(1 + i / 100, '!') : "\xC3\xBF" + word(); break;
    }
    key = trip(key);  // as the add keeps it: a cut character goes
    if (key.empty()) continue;
    add(key);
    keys.push_back(key);
    const std::string head = key.substr(0, std::min<std::size_t>(key.size(), 1 + pick(4)));
    check_prefixes({typed(key), typed(head), key + "\xFF"}, "right after an add");
    check_exact({typed(key), key + "a", some, typed(head)}, "right after an add");
    if (HasFailure()) return;
    if (i % 100 == 99) passes("between adds");
  }
  ASSERT_EQ(datrie_dict_flush(dict), 0);
  datrie_dict_delete(dict);
  dict = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  passes("after adds and a load");
  datrie_dict_delete(dict);
}

// A trie file may give a key any value, -2 as well; the listing goes on past
// it.
TEST(StoreSearchModel, PrefixSearchListsAKeyWhoseValueIsMinusTwo) {
  ScratchDir scratch;
  datrie::da trie;
  trie.update("ab", 2, -2);
  trie.update("abc", 3, 5);
  trie.update("abd", 3, 6);
  ASSERT_EQ(trie.save(scratch.file("0.trie")), 0);
  datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
  ASSERT_EQ(datrie_dict_load(dict), 0);
  datrie_term_result out[4];
  ASSERT_EQ(datrie_dict_prefixsearch(dict, "ab", out, 4), 3);
  EXPECT_STREQ(out[0].term, "ab");
  EXPECT_EQ(out[0].id, -2);
  EXPECT_STREQ(out[2].term, "abd");
  EXPECT_EQ(out[2].id, 6);
  datrie_dict_delete(dict);
}

TEST_F(StoreSearch, InfoTextIsCutAt2047Bytes) {
  const std::string long_a(2000, 'a'), long_b(100, 'b');
  add("t", long_a.c_str());
  add("t", long_b.c_str());
  add("t", "later");
  datrie_exact_result out;
  ASSERT_EQ(datrie_dict_exactsearch(dict_, "t", &out), 1);
  EXPECT_EQ(std::string(out.info), long_a + "\n" + std::string(46, 'b'));
  EXPECT_EQ(std::strlen(out.info), 2047u);
}

TEST(StoreInfo, RecordTextComesBeforeTheExtraStrings) {
  ScratchDir scratch;
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::string text_record = "record text";
  text_record.resize(2048, '\0');
  const std::string full_record(2048, 'r');  // no zero byte at all
  // Value 1 has the record without a zero byte, value 2 the text record.
  write_file(scratch.file("0.ext"), u32(12) + u32(0xFFFFFFFF) + u32(1) + u32(0) + u32(4096) +
                                        text_record + full_record);
  write_file(scratch.file("ext.txt"), "2 x\n2 y\n1 z\n");

  double_array_trie::datrie_wrapper_imp store(-1, scratch.str());
  ASSERT_EQ(store.load(), 0);
  EXPECT_EQ(store.add("first", nullptr, 0), 1);
  EXPECT_EQ(store.add("second", nullptr, 0), 2);
  char info[2048];
  ASSERT_EQ(store.get_extinfo(0, 2, info), 0);
  EXPECT_STREQ(info, "record text");
  EXPECT_EQ(store.get_extinfo(0, 0, info), -1);  // offset -1
  EXPECT_EQ(store.get_extinfo(0, 3, info), -1);  // beyond the table
  EXPECT_EQ(store.get_extinfo(1, 2, info), -1);  // no table for trie 1

  datrie_exact_result out;
  ASSERT_EQ(store.exact_search("second", &out), 1);
  EXPECT_STREQ(out.info, "record textx\ny\n");
  // A record with no zero byte stays within the field and leaves no room.
  ASSERT_EQ(store.exact_search("first", &out), 1);
  EXPECT_EQ(std::string(out.info), std::string(2047, 'r'));
}

}  // namespace

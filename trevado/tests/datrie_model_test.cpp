// The trie against std::map: inserts, lookups, prefix listings and dumps,
// at sizes that grow the array many times and force many relocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datrie/da.h"
#include "datrie_test_util.h"

namespace {



// Keys compare as unsigned bytes, as the trie lists them.
struct less_bytes {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
    });
  }
};
using byte_map = std::map<std::string, int32_t, less_bytes>;

std::string random_key(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(1, 16), pick(0, 9), any(1, 255), letter(0, 25);
  std::string k;
  const int l = len(rng);
  for (int i = 0; i < l; ++i) {
    const int p = pick(rng);
    // Letters mostly, some high bytes (UTF-8 lead and trail bytes) and
    // the occasional control byte, so every label occurs.
    k.push_back(static_cast<char>(p < 7 ? 'a' + letter(rng) % (p < 4 ? 4 : 26) : any(rng)));
  }
  return k;
}

std::vector<std::string> dump_keys(datrie::da& trie, std::vector<int32_t>* values = nullptr) {
  std::vector<datrie::key_result> out(trie.num_keys());
  const std::size_t n = trie.dump(out.data(), out.size());
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) {
    keys.push_back(trie.key_at(out[i].node, out[i].length));
    if (values) values->push_back(out[i].value);
  }
  return keys;
}

class DatrieModel : public ::testing::Test {
 protected:
  void fill(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    while (expected.size() < n) {
      const std::string k = random_key(rng);
      const int32_t found = trie.exact_match(k.data(), k.size());
      auto it = expected.find(k);
      ASSERT_EQ(found, it == expected.end() ? -1 : it->second) << k;
      if (it == expected.end()) {
        const int32_t v = next++;
        ASSERT_EQ(trie.update(k.data(), k.size(), v), v);
        expected.emplace(k, v);
        if (expected.size() % 5000 == 0) {
          ASSERT_STREQ(trie.block_lists_problem_for_testing(), nullptr) << expected.size();
        }
      }
    }
  }

  void expect_matches_model() {
    ASSERT_STREQ(trie.block_lists_problem_for_testing(), nullptr);
    ASSERT_EQ(trie.num_keys(), expected.size());
    for (const auto& [k, v] : expected) ASSERT_EQ(trie.exact_match(k.data(), k.size()), v) << k;
    std::vector<int32_t> values;
    const auto keys = dump_keys(trie, &values);
    ASSERT_EQ(keys.size(), expected.size());
    std::size_t i = 0;
    for (const auto& [k, v] : expected) {
      ASSERT_EQ(keys[i], k) << "at " << i;
      ASSERT_EQ(values[i], v) << k;
      ++i;
    }
  }

  datrie::da trie;
  byte_map expected;
  int32_t next = 1;
};

TEST_F(DatrieModel, HundredThousandsOfRandomKeys) {
  fill(150000, 1);
  expect_matches_model();
  EXPECT_GT(trie.capacity(), 65536u);
  // Its file passes the checks open() makes on foreign files.
  datrie::test::temp_dir dir;
  ASSERT_EQ(trie.save(dir.file("big.trie")), 0);
  datrie::da loaded;
  ASSERT_EQ(loaded.open(dir.file("big.trie")), 0);
  EXPECT_EQ(loaded.num_keys(), expected.size());
  // Misses: random strings not in the map, and proper prefixes.
  std::mt19937 rng(99);
  for (int i = 0; i < 20000; ++i) {
    const std::string k = random_key(rng);
    auto it = expected.find(k);
    ASSERT_EQ(trie.exact_match(k.data(), k.size()), it == expected.end() ? -1 : it->second) << k;
  }
  for (const auto& [k, v] : expected) {
    if (k.size() < 2) continue;
    const std::string prefix = k.substr(0, k.size() - 1);
    auto it = expected.find(prefix);
    ASSERT_EQ(trie.exact_match(prefix.data(), prefix.size()), it == expected.end() ? -1 : it->second);
  }
}

TEST_F(DatrieModel, PredictListsEveryExtensionInByteOrder) {
  fill(30000, 2);
  std::vector<datrie::key_result> out(40000);
  for (const std::string prefix : {"", "a", "ab", "abc", "b", "d", "\xe4", "zz", "\x01"}) {
    const std::size_t n = trie.predict(prefix.data(), prefix.size(), out.data(), out.size());
    std::vector<std::string> want;
    for (auto it = expected.lower_bound(prefix); it != expected.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      want.push_back(it->first);
    ASSERT_EQ(n, want.size()) << prefix;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(prefix + trie.key_at(out[i].node, out[i].length), want[i]) << prefix << " at " << i;
      ASSERT_EQ(out[i].value, expected.at(want[i]));
    }
  }
}

// predict_keys() hands out what predict() + key_at() give, also for keys
// longer than its inline byte buffer and on an opened trie (links absent).
TEST_F(DatrieModel, PredictKeysGivesTheBytesPredictAndKeyAtGive) {
  fill(20000, 5);
  for (std::size_t n : {255u, 256u, 257u, 600u, 5000u}) {
    const std::string k = "l" + std::string(n, static_cast<char>('a' + n % 7));
    expected[k] = trie.update(k.data(), k.size(), static_cast<int32_t>(n));
    const std::string k2 = k + "x";
    expected[k2] = trie.update(k2.data(), k2.size(), 7);
  }
  datrie::test::temp_dir dir;
  ASSERT_EQ(trie.save(dir.file("keys.trie")), 0);
  datrie::da loaded;
  ASSERT_EQ(loaded.open(dir.file("keys.trie")), 0);
  std::vector<datrie::key_result> out(30000);
  for (datrie::da* t : {&trie, &loaded}) {
    for (const std::string prefix : {"", "a", "ab", "l", "lfff", "\xe4", "zz", "\x01"}) {
      const std::size_t n = t->predict(prefix.data(), prefix.size(), out.data(), out.size());
      std::size_t i = 0;
      const std::size_t visited =
          t->predict_keys(prefix.data(), prefix.size(), [&](const datrie::key_result& key, std::string_view bytes) {
            EXPECT_LT(i, n) << prefix;
            if (i >= n) return false;
            EXPECT_EQ(key.value, out[i].value) << prefix << " at " << i;
            EXPECT_EQ(key.length, out[i].length) << prefix << " at " << i;
            EXPECT_EQ(key.node, out[i].node) << prefix << " at " << i;
            EXPECT_EQ(bytes, t->key_at(out[i].node, out[i].length)) << prefix << " at " << i;
            ++i;
            return true;
          });
      EXPECT_EQ(visited, n) << prefix;
      EXPECT_EQ(i, n) << prefix;
    }
  }
  // A visitor that says stop ends the walk after that key.
  std::size_t seen = 0;
  EXPECT_EQ(trie.predict_keys("a", 1, [&](const datrie::key_result&, std::string_view) { return ++seen < 3; }), 3u);
  EXPECT_EQ(seen, 3u);
  datrie::da empty;
  EXPECT_EQ(empty.predict_keys("", 0, [](const datrie::key_result&, std::string_view) { return true; }), 0u);
  empty.clear();
  EXPECT_EQ(empty.predict_keys("a", 1, [](const datrie::key_result&, std::string_view) { return true; }), 0u);
}

// What predict(), predict_keys() and dump() list, checked against the model
// for every prefix given; returns the number of keys listed.
std::size_t expect_listings_match(datrie::da& t, const byte_map& model, const std::vector<std::string>& prefixes) {
  std::vector<datrie::key_result> out(model.size() + 1), few(3);
  std::size_t listed = 0;
  for (const std::string& prefix : prefixes) {
    std::vector<std::pair<std::string, int32_t>> want;
    for (auto it = model.lower_bound(prefix); it != model.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
      want.emplace_back(it->first.substr(prefix.size()), it->second);
    const std::size_t n = t.predict(prefix.data(), prefix.size(), out.data(), out.size());
    EXPECT_EQ(n, want.size()) << prefix;
    if (n != want.size()) return listed;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(t.key_at(out[i].node, out[i].length), want[i].first) << prefix << " at " << i;
      EXPECT_EQ(out[i].value, want[i].second) << prefix << " at " << i;
    }
    EXPECT_EQ(t.predict(prefix.data(), prefix.size(), few.data(), few.size()), n) << prefix;
    for (std::size_t i = 0; i < std::min(n, few.size()); ++i) EXPECT_EQ(few[i].node, out[i].node) << prefix;
    std::size_t i = 0;
    const std::size_t visited =
        t.predict_keys(prefix.data(), prefix.size(), [&](const datrie::key_result& key, std::string_view bytes) {
          EXPECT_EQ(key.node, out[i].node) << prefix << " at " << i;
          EXPECT_EQ(key.length, out[i].length) << prefix << " at " << i;
          EXPECT_EQ(key.value, want[i].second) << prefix << " at " << i;
          EXPECT_EQ(bytes, want[i].first) << prefix << " at " << i;
          return ++i < 5;  // and the walk stops where it is told to
        });
    EXPECT_EQ(visited, std::min<std::size_t>(n, 5)) << prefix;
    i = 0;
    const std::size_t values = t.predict_values(prefix.data(), prefix.size(), [&](int32_t value, std::string_view bytes) {
      EXPECT_LT(i, n) << prefix;
      if (i >= n) return false;
      EXPECT_EQ(value, want[i].second) << prefix << " at " << i;
      EXPECT_EQ(bytes, want[i].first) << prefix << " at " << i;
      return ++i < 7;
    });
    EXPECT_EQ(values, std::min<std::size_t>(n, 7)) << prefix;
    listed += n;
  }
  return listed;
}

// Once the enumerations have listed enough keys, they list from a sorted
// copy of the keys; it must list what the walk of the nodes lists, also for
// long keys (whose lengths take more than a byte in the copy), prefixes
// before the first key and after the last, and prefixes that fall between
// the keys the copy is searched by. A change keeps the copy, and a new key
// is listed at once.
TEST_F(DatrieModel, SortedKeyListListsWhatTheWalkLists) {
  fill(20000, 6);
  const std::string q(300, 'q');
  std::vector<std::string> long_keys = {"l" + q, "l" + q + "a", "l" + q + "b" + q, "l" + q + q + q};
  for (std::size_t n = 252; n <= 257; ++n) {
    long_keys.push_back("l" + q.substr(0, n) + "z");  // shares n + 1 bytes with the key before
    long_keys.push_back("\xf0" + std::string(n, 'm'));  // n + 1 bytes of its own
  }
  for (const std::string& k : long_keys) expected[k] = trie.update(k.data(), k.size(), next++);
  std::vector<std::string> prefixes = {"", "\x01", "\xff\xff\xff", "a", "ab", "abc", "l", "l" + q.substr(0, 255),
                                       "l" + q, "l" + q + "b", "l" + q + q + q + "q", "zzzzzzzzzzzzzzzzz"};
  std::size_t i = 0;
  for (const auto& kv : expected) {
    const std::string& k = kv.first;
    if (i++ % 37 != 0) continue;
    prefixes.push_back(k);
    prefixes.push_back(k.substr(0, k.size() / 2));
    prefixes.push_back(k + "\x01");
    prefixes.push_back(k.substr(0, k.size() - 1) + "\xff");
  }
  ASSERT_EQ(trie.key_list_bytes(), 0u);
  // Walks until the copy is there, then once more from the copy.
  for (int pass = 0; pass < 20 && trie.key_list_bytes() == 0; ++pass) {
    ASSERT_GT(expect_listings_match(trie, expected, prefixes), 0u);
    if (HasFailure()) return;
  }
  ASSERT_GT(trie.key_list_bytes(), 0u);
  expect_listings_match(trie, expected, prefixes);
  expect_matches_model();

  // A new key keeps the copy, which lists it at once; the listings that
  // report nodes walk until they have built a copy with the moved nodes.
  const std::string added = "l" + q + "aa";
  expected[added] = trie.update(added.data(), added.size(), next++);
  EXPECT_GT(trie.key_list_bytes(), 0u);
  prefixes.push_back(added);
  for (int pass = 0; pass < 3; ++pass) {
    expect_listings_match(trie, expected, prefixes);
    if (HasFailure()) return;
  }
  ASSERT_GT(trie.key_list_bytes(), 0u);
  expect_listings_match(trie, expected, prefixes);
  expect_matches_model();

  // A moved trie keeps its copy; open() and clear() drop it.
  datrie::da moved = std::move(trie);
  EXPECT_GT(moved.key_list_bytes(), 0u);
  expect_listings_match(moved, expected, prefixes);
  datrie::test::temp_dir dir;
  ASSERT_EQ(moved.save(dir.file("0.trie")), 0);
  datrie::da other;
  other.update("other", 5, 1);
  ASSERT_EQ(other.save(dir.file("1.trie")), 0);
  ASSERT_EQ(moved.open(dir.file("1.trie")), 0);
  EXPECT_EQ(moved.key_list_bytes(), 0u);
  EXPECT_EQ(moved.predict("", 0, nullptr, 0), 1u);
  ASSERT_EQ(moved.open(dir.file("0.trie")), 0);
  for (int pass = 0; pass < 20 && moved.key_list_bytes() == 0; ++pass) expect_listings_match(moved, expected, prefixes);
  ASSERT_GT(moved.key_list_bytes(), 0u);
  expect_listings_match(moved, expected, prefixes);
  // Opened and listing from the copy, the trie has given its links back; a
  // new key rebuilds them, and the copy and the walk list it.
  const std::string later = "l" + q + "ab";
  expected[later] = moved.update(later.data(), later.size(), next++);
  prefixes.push_back(later);
  for (int pass = 0; pass < 3; ++pass) {
    expect_listings_match(moved, expected, prefixes);
    if (HasFailure()) return;
  }
  EXPECT_EQ(moved.block_lists_problem_for_testing(), nullptr);
  for (const auto& [key, value] : expected) ASSERT_EQ(moved.exact_match(key.data(), key.size()), value) << key;
  moved.clear();
  EXPECT_EQ(moved.key_list_bytes(), 0u);
  EXPECT_EQ(moved.predict("", 0, nullptr, 0), 0u);
}

// With the sorted copy there, exact matches are answered from it: every key
// with its value, and nothing for the strings around the keys the copy is
// searched by (prefixes, extensions, neighbours, long keys, below the first
// key and above the last).
TEST_F(DatrieModel, ExactMatchFromTheSortedCopyAgreesWithTheModel) {
  fill(20000, 8);
  const std::string q(300, 'q');
  for (const std::string& k : {"l" + q, "l" + q + "a", "l" + q + q, std::string("\x01"), std::string("\xff\xff")})
    expected[k] = trie.update(k.data(), k.size(), next++);
  std::vector<std::string> probes = {"\x01\x01", "\x01\x02", "\xff", "\xff\xff\xff", "l", "l" + q + "b",
                                     "l" + q.substr(1), "l" + q + q + "q", std::string(400, 'a')};
  std::size_t i = 0;
  for (const auto& kv : expected) {
    const std::string& k = kv.first;
    if (i++ % 7 != 0) continue;
    probes.push_back(k.substr(0, k.size() / 2));
    probes.push_back(k.substr(0, k.size() - 1));
    probes.push_back(k + "\x01");
    probes.push_back(k.substr(0, k.size() - 1) + static_cast<char>(k.back() + 1));
    probes.push_back(k.substr(0, k.size() - 1) + static_cast<char>(k.back() - 1));
  }
  for (int pass = 0; pass < 20 && trie.key_list_bytes() == 0; ++pass) trie.predict("", 0, nullptr, 0);
  ASSERT_GT(trie.key_list_bytes(), 0u);
  for (const auto& [k, v] : expected) ASSERT_EQ(trie.exact_match(k.data(), k.size()), v) << k;
  for (const std::string& p : probes) {
    auto it = expected.find(p);
    ASSERT_EQ(trie.exact_match(p.data(), p.size()), it == expected.end() ? -1 : it->second) << p;
  }
}

// The sorted copy follows updates instead of being dropped: new keys below
// the first key, above the last, between two keys, as prefixes and
// extensions of keys in the copy and of keys added since, long ones, and
// changed values, over enough insertions to merge the added keys into the
// copy several times, in small batches and in one large one. After each
// batch every listing and exact match agrees with the model, before and
// after the new keys are taken into the copy, and the copy stays.
TEST_F(DatrieModel, SortedCopyFollowsUpdates) {
  fill(4000, 11);
  trie.index_keys();
  ASSERT_GT(trie.key_list_bytes(), 0u);
  std::mt19937 rng(12);
  const std::string q(300, 'q');
  std::vector<std::string> prefixes = {"", "\x01", "a", "ab", "b", "l", "l" + q, "\xe4", "\xff"};
  std::vector<std::string> added;
  auto add = [&](const std::string& k) {
    auto it = expected.find(k);
    const int32_t delta = it == expected.end() ? next++ : 3;
    const int32_t want = it == expected.end() ? delta : static_cast<int32_t>(static_cast<uint32_t>(it->second) + 3u);
    ASSERT_EQ(trie.update(k.data(), k.size(), delta), want) << k;
    expected[k] = want;
    added.push_back(k);
  };
  for (int round = 0; round < 24; ++round) {
    // Mostly a few keys between searches, once a run of many.
    for (int i = 0, n = round == 10 ? 700 : 40; i < n; ++i) add(random_key(rng));
    const std::string some = std::next(expected.begin(), static_cast<long>(rng() % expected.size()))->first;
    const std::string recent = added[rng() % added.size()];
    for (const std::string& k : {some + "\x01", some.substr(0, (some.size() + 1) / 2), recent + "z", recent.substr(0, 1),
                                 std::string(1 + round % 3, '\x01'), std::string(2 + round % 3, '\xff'),
                                 "l" + q + std::to_string(round), some, recent})
      add(k);
    prefixes.push_back(recent.substr(0, 2));
    prefixes.push_back(some);
    ASSERT_GT(trie.key_list_bytes(), 0u) << round;
    expect_listings_match(trie, expected, prefixes);
    if (HasFailure()) return;
    // Exact matches with the new keys set aside (the walk), then taken in.
    for (int settled = 0; settled < 2; ++settled) {
      if (settled) {
        add(recent + "\x03");
        trie.settle_keys();
      }
      for (const std::string& k : added) ASSERT_EQ(trie.exact_match(k.data(), k.size()), expected.at(k)) << k;
      for (const std::string& k : {some + "\x02", recent + "\x7f", std::string("\x01\x02"), "l" + q}) {
        auto it = expected.find(k);
        ASSERT_EQ(trie.exact_match(k.data(), k.size()), it == expected.end() ? -1 : it->second) << k;
      }
    }
    ASSERT_EQ(trie.num_keys(), expected.size());
  }
  expect_matches_model();
  EXPECT_GT(trie.key_list_bytes(), 0u);
}

TEST_F(DatrieModel, PredictCountsBeyondCapacityAndStoresTheFirst) {
  fill(5000, 3);
  std::vector<datrie::key_result> all(6000), few(10);
  const std::size_t n = trie.predict("a", 1, all.data(), all.size());
  ASSERT_GT(n, 10u);
  EXPECT_EQ(trie.predict("a", 1, few.data(), few.size()), n);
  for (std::size_t i = 0; i < few.size(); ++i) {
    EXPECT_EQ(few[i].node, all[i].node);
    EXPECT_EQ(few[i].value, all[i].value);
  }
  EXPECT_EQ(trie.predict("a", 1, nullptr, 0), n);
}

TEST_F(DatrieModel, SavedAndOpenedTrieAnswersTheSameAndKeepsGrowing) {
  datrie::test::temp_dir dir;
  fill(40000, 4);
  ASSERT_EQ(trie.save(dir.file("0.trie")), 0);
  datrie::da loaded;
  ASSERT_EQ(loaded.open(dir.file("0.trie")), 0);
  // Lookups and counting work on the bare array.
  ASSERT_EQ(loaded.num_keys(), expected.size());
  for (const auto& [k, v] : expected) ASSERT_EQ(loaded.exact_match(k.data(), k.size()), v) << k;
  trie = std::move(loaded);
  fill(80000, 5);
  expect_matches_model();
}

TEST(DatrieBasics, FreshTrieHasNoKey) {
  datrie::da trie;
  EXPECT_EQ(trie.num_keys(), 0u);
  std::size_t from = 0, len = 0;
  EXPECT_EQ(trie.first_key(from, len), -2);
  EXPECT_EQ(trie.predict("", 0, nullptr, 0), 0u);
  EXPECT_EQ(trie.exact_match("a", 1), -1);
  EXPECT_EQ(trie.dump(nullptr, 0), 0u);
}

TEST(DatrieBasics, FindReportsBrokenPathsApartFromMissingValues) {
  datrie::da trie;
  trie.update("abc", 3, 7);
  struct {
    const char* key;
    int32_t find;
    int32_t exact;
  } const table[] = {
      {"abc", 7, 7}, {"ab", -1, -1}, {"a", -1, -1}, {"abd", -2, -1}, {"abcd", -2, -1}, {"x", -2, -1},
  };
  for (const auto& c : table) {
    std::size_t from = 0, pos = 0;
    EXPECT_EQ(trie.find(c.key, std::strlen(c.key), from, pos), c.find) << c.key;
    EXPECT_EQ(trie.exact_match(c.key, std::strlen(c.key)), c.exact) << c.key;
  }
  // Walking on from where a walk stopped.
  std::size_t from = 0, pos = 0;
  EXPECT_EQ(trie.find("ab", 2, from, pos), -1);
  EXPECT_EQ(pos, 2u);
  pos = 0;
  EXPECT_EQ(trie.find("c", 1, from, pos), 7);
}

TEST(DatrieBasics, UpdateOfAnExistingKeyAddsTheDelta) {
  datrie::da trie;
  EXPECT_EQ(trie.update("k", 1, 5), 5);
  EXPECT_EQ(trie.update("k", 1, 3), 8);
  EXPECT_EQ(trie.update("k", 1, -10), -2);
  EXPECT_EQ(trie.num_keys(), 1u);
  // A value of -2 is still listed.
  std::vector<datrie::key_result> out(1);
  EXPECT_EQ(trie.dump(out.data(), 1), 1u);
  EXPECT_EQ(out[0].value, -2);
  // Also when the key is the prefix listed from, with the walk and, once the
  // walks have listed enough, with the sorted copy of the keys.
  trie.update("kz", 2, 4);
  for (int pass = 0; pass < 200; ++pass) {
    std::vector<datrie::key_result> below(2);
    ASSERT_EQ(trie.predict("k", 1, below.data(), below.size()), 2u) << pass;
    EXPECT_EQ(below[0].value, -2);
    EXPECT_EQ(below[1].value, 4);
    std::size_t listed = 0;
    EXPECT_EQ(trie.predict_keys("k", 1, [&](const datrie::key_result&, std::string_view) { return ++listed > 0; }),
              2u);
  }
  EXPECT_GT(trie.key_list_bytes(), 0u);
  EXPECT_EQ(trie.update("k", 1, INT32_MAX), INT32_MAX - 2);
  EXPECT_EQ(trie.update("k", 1, 10), INT32_MIN + 7);  // wraps, no overflow
}

TEST(DatrieBasics, PredictWithAKeyAsPrefixListsItFirst) {
  datrie::da trie;
  const char* keys[] = {"new", "new york", "newt", "nex", "ne"};
  int32_t v = 1;
  for (const char* k : keys) trie.update(k, std::strlen(k), v++);
  datrie::key_result out[8];
  ASSERT_EQ(trie.predict("new", 3, out, 8), 3u);
  EXPECT_EQ(out[0].length, 0u);
  EXPECT_EQ(out[0].value, 1);
  EXPECT_EQ(trie.key_at(out[1].node, out[1].length), " york");
  EXPECT_EQ(trie.key_at(out[2].node, out[2].length), "t");
  EXPECT_EQ(trie.predict("newz", 4, out, 8), 0u);
  EXPECT_EQ(trie.predict("n", 1, out, 8), 5u);
  EXPECT_EQ(trie.key_at(out[0].node, out[0].length + 1), "ne");
}

TEST(DatrieBasics, EnumerationStepsThroughKeysBelowAStopNode) {
  datrie::da trie;
  for (const char* k : {"b", "ba", "bb", "c"}) trie.update(k, std::strlen(k), 1);
  std::size_t from = 0, pos = 0;
  ASSERT_EQ(trie.find("b", 1, from, pos), 1);
  const std::size_t stop = from;
  std::size_t len = 0;
  std::vector<std::string> seen;
  for (int32_t v = trie.first_key(from, len); v != -2; v = trie.next_key(from, len, stop))
    seen.push_back(trie.key_at(from, len));
  EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "b"}));
}

TEST(DatrieBasics, ClearedTrieIsEmptyAndStartsAfresh) {
  datrie::da trie;
  trie.update("abc", 3, 1);
  trie.clear();
  EXPECT_EQ(trie.size(), 0u);
  EXPECT_EQ(trie.capacity(), 0u);
  EXPECT_EQ(trie.exact_match("abc", 3), -1);
  EXPECT_EQ(trie.num_keys(), 0u);
  EXPECT_EQ(trie.predict("", 0, nullptr, 0), 0u);
  EXPECT_EQ(trie.key_at(97, 1), "");
  EXPECT_EQ(trie.update("abc", 3, 2), 2);
  EXPECT_EQ(trie.num_keys(), 1u);
}

TEST(DatrieBasics, KeyAtStopsAtTheRoot) {
  datrie::da trie;
  trie.update("xy", 2, 1);
  std::size_t from = 0, pos = 0;
  trie.find("xy", 2, from, pos);
  EXPECT_EQ(trie.key_at(from, 2), "xy");
  EXPECT_EQ(trie.key_at(from, 5), "xy");  // asks for more than the path holds
  EXPECT_EQ(trie.key_at(from, 1), "y");
  EXPECT_EQ(trie.key_at(1u << 30, 3), "");
  char buf[5] = {'-', '-', '-', '-', '-'};
  EXPECT_EQ(trie.key_at(from, 5, buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "xy");
}

TEST(DatrieDeath, ZeroLengthKeyIsFatal) {
  datrie::da trie;
  EXPECT_EXIT(trie.update("", 0, 1), ::testing::ExitedWithCode(1),
              "datrie: da_insert.cpp \\[[0-9]+\\]: failed to insert zero-length key\n");
}

TEST(DatrieDeath, DumpIntoTooSmallArrayIsFatal) {
  datrie::da trie;
  trie.update("a", 1, 1);
  trie.update("b", 1, 2);
  datrie::key_result out[1];
  EXPECT_EXIT(trie.dump(out, 1), ::testing::ExitedWithCode(1), "dump\\(\\) needs array of length = num_keys\\(\\)\n");
}

TEST(DatrieDeath, KeyWithZeroByteIsFatal) {
  datrie::da trie;
  EXPECT_EXIT(trie.update("a\0b", 3, 1), ::testing::ExitedWithCode(1), "failed to insert key with zero byte\n");
}

}  // namespace

// Saved files compared byte for byte with node arrays derived by hand from
// the placement rules. Each expectation is the untouched ring layout of the
// trie's blocks plus the nodes the insertions change.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "datrie/da.h"
#include "datrie_test_util.h"

namespace {

using datrie::node;
using datrie_test::ring_layout;
using datrie_test::temp_dir;

struct changed_node {
  std::size_t index;
  node value;
};

struct insertion {
  std::string key;
  int32_t delta;
};

struct placement_case {
  const char* name;
  std::vector<insertion> insertions;
  std::size_t blocks;
  std::vector<changed_node> changes;
};

std::string expected_bytes(const placement_case& c) {
  auto a = ring_layout(c.blocks);
  for (const auto& ch : c.changes) a.at(ch.index) = ch.value;
  return datrie_test::to_file_bytes(a);
}

// Reports the first differing node rather than a wall of bytes.
void expect_same_nodes(const std::string& actual, const std::string& expected, const char* name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  if (actual == expected) return;
  const auto a = datrie_test::from_file_bytes(actual);
  const auto e = datrie_test::from_file_bytes(expected);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].base != e[i].base || a[i].check != e[i].check) {
      ADD_FAILURE() << name << ": node " << i << " is {" << a[i].base << ", " << a[i].check
                    << "}, expected {" << e[i].base << ", " << e[i].check << "}";
      return;
    }
  }
}

const std::vector<placement_case>& cases() {
  static const std::vector<placement_case> table = {
      // The single key a: its node 97 in block 0, the value node at the
      // first node of a new block 1.
      {"a", {{"a", 1}}, 2,
       {{96, {-95, -98}}, {97, {256, 0}}, {98, {-96, -99}},
        {256, {1, 97}}, {257, {-511, -258}}, {511, {-510, -257}}}},
      // A second root child takes its slot; its value node comes from the
      // open block 1 (free_head 257).
      {"a, b", {{"a", 1}, {"b", 2}}, 2,
       {{96, {-95, -99}}, {97, {256, 0}}, {98, {257, 0}}, {99, {-96, -100}},
        {256, {1, 97}}, {257, {2, 98}}, {258, {-511, -259}}, {511, {-510, -258}}}},
      // A first child below a node without base: base = 256 XOR 'b' = 354.
      {"ab", {{"ab", 5}}, 2,
       {{96, {-95, -98}}, {97, {354, 0}}, {98, {-96, -99}},
        {256, {257, 97}}, {257, {5, 256}}, {258, {-511, -259}}, {511, {-510, -258}}}},
      // ac's slot 354 XOR 'c' = 257 holds ab's value node. Node 97 has two
      // children, node 256 only its value node, so that one moves (to the
      // closed/open list's free_head 258) and 257 goes to the newcomer.
      {"ab, ac", {{"ab", 5}, {"ac", 7}}, 2,
       {{96, {-95, -98}}, {97, {354, 0}}, {98, {-96, -99}},
        {256, {258, 97}}, {257, {259, 97}}, {258, {5, 256}}, {259, {7, 257}},
        {260, {-511, -261}}, {511, {-510, -260}}}},
      // "ab\x02": its slot 258 XOR 2 = 256 is node ab itself, a child of 97
      // (two children) while ab has one (its value node): ab's value node
      // and the new label 2 move together, base found by the open-list
      // search at 260; node 258 returns to the ring after free_head 261.
      {"ab, ac, ab\\x02", {{"ab", 5}, {"ac", 7}, {std::string("ab\x02"), 9}}, 2,
       {{96, {-95, -98}}, {97, {354, 0}}, {98, {-96, -99}},
        {256, {260, 97}}, {257, {259, 97}}, {258, {-511, -263}}, {259, {7, 257}},
        {260, {5, 256}}, {261, {9, 262}}, {262, {261, 256}}, {263, {-258, -264}},
        {511, {-510, -258}}}},
  };
  return table;
}

TEST(DatriePlacement, SavedFilesMatchHandDerivedArrays) {
  temp_dir dir;
  for (const auto& c : cases()) {
    datrie::da trie;
    for (const auto& ins : c.insertions)
      ASSERT_EQ(trie.update(ins.key.data(), ins.key.size(), ins.delta), ins.delta) << c.name;
    const std::string fn = dir.file("0.trie");
    ASSERT_EQ(trie.save(fn), 0) << c.name;
    expect_same_nodes(datrie_test::read_bytes(fn), expected_bytes(c), c.name);
  }
}

TEST(DatriePlacement, SingleKeyFileIs4096Bytes) {
  temp_dir dir;
  datrie::da trie;
  trie.update("a", 1, 1);
  ASSERT_EQ(trie.save(dir.file("a.trie")), 0);
  EXPECT_EQ(datrie_test::read_bytes(dir.file("a.trie")).size(), 4096u);
}

TEST(DatriePlacement, FreshTrieIsOneRingBlock) {
  temp_dir dir;
  datrie::da trie;
  ASSERT_EQ(trie.save(dir.file("fresh.trie")), 0);
  EXPECT_EQ(datrie_test::read_bytes(dir.file("fresh.trie")), datrie_test::to_file_bytes(ring_layout(1)));
}

// After open, block records and links are rebuilt; for the file of "a" they
// come out as they were in memory, so adding b gives the "a, b" file.
TEST(DatriePlacement, OpenedTrieContinuesLikeTheHandDerivedCase) {
  temp_dir dir;
  {
    datrie::da trie;
    trie.update("a", 1, 1);
    ASSERT_EQ(trie.save(dir.file("a.trie")), 0);
  }
  datrie::da trie;
  ASSERT_EQ(trie.open(dir.file("a.trie")), 0);
  EXPECT_EQ(trie.capacity(), 0u);
  trie.update("b", 1, 2);
  ASSERT_EQ(trie.save(dir.file("ab.trie")), 0);
  expect_same_nodes(datrie_test::read_bytes(dir.file("ab.trie")), expected_bytes(cases()[1]), "open a, add b");
}

std::vector<std::string> random_keys(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(1, 12), byte(1, 255), small(0, 3);
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) {
    std::string k;
    const int l = len(rng);
    // Mostly a few letters so that keys share prefixes and collide.
    for (int j = 0; j < l; ++j) k.push_back(static_cast<char>(small(rng) == 0 ? byte(rng) : 'a' + small(rng)));
    keys.push_back(k);
  }
  return keys;
}

void insert_all(datrie::da& trie, const std::vector<std::string>& keys, std::size_t from, std::size_t to,
                int32_t& next_value) {
  for (std::size_t i = from; i < to; ++i)
    if (trie.exact_match(keys[i].data(), keys[i].size()) < 0) trie.update(keys[i].data(), keys[i].size(), next_value++);
}

// Save after N keys, open in another trie, add M more: the file is the same
// whichever instance does it and however often that is repeated, a second
// save/open round trip keeps it byte for byte, and it holds all N+M keys.
TEST(DatriePlacement, LoadedAndExtendedTrieIsDeterministic) {
  temp_dir dir;
  const auto keys = random_keys(6000, 7);
  const std::size_t n = 2500;
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    int32_t next = 1;
    datrie::da first;
    insert_all(first, keys, 0, n, next);
    const std::string part = dir.file("part" + std::to_string(run) + ".trie");
    ASSERT_EQ(first.save(part), 0);
    datrie::da second;
    ASSERT_EQ(second.open(part), 0);
    insert_all(second, keys, n, keys.size(), next);
    const std::string whole = dir.file("whole" + std::to_string(run) + ".trie");
    ASSERT_EQ(second.save(whole), 0);
    files[run] = datrie_test::read_bytes(whole);
  }
  EXPECT_EQ(files[0], files[1]);

  datrie::da again;
  ASSERT_EQ(again.open(dir.file("whole0.trie")), 0);
  ASSERT_EQ(again.save(dir.file("again.trie")), 0);
  EXPECT_EQ(datrie_test::read_bytes(dir.file("again.trie")), files[0]);
  for (const auto& k : keys) EXPECT_GE(again.exact_match(k.data(), k.size()), 1) << k;
}

}  // namespace

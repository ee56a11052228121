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
using datrie::test::ring_layout;
using datrie::test::temp_dir;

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
  // When set, the trie is saved after this many insertions and the rest go
  // into a fresh trie opened from that file.
  std::size_t reopen_after = 0;
};

// The single-byte keys first..last (value = the byte), inserted in ascending
// order into a fresh trie, and the nodes that leaves behind: each key node c
// in block 0, each value node taken from the head of block 1's ring, so at
// 255 + c.
std::vector<insertion> single_byte_keys(int first, int last) {
  std::vector<insertion> keys;
  for (int c = first; c <= last; ++c) keys.push_back({std::string(1, static_cast<char>(c)), c});
  return keys;
}

std::vector<changed_node> single_byte_nodes(int first, int last) {
  std::vector<changed_node> nodes;
  for (int32_t c = first; c <= last; ++c) {
    nodes.push_back({static_cast<std::size_t>(c), {255 + c, 0}});
    nodes.push_back({static_cast<std::size_t>(255 + c), {c, c}});
  }
  return nodes;
}

template <typename T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string expected_bytes(const placement_case& c) {
  auto a = ring_layout(c.blocks);
  for (const auto& ch : c.changes) a.at(ch.index) = ch.value;
  return datrie::test::to_file_bytes(a);
}

// Reports the first differing node rather than a wall of bytes.
void expect_same_nodes(const std::string& actual, const std::string& expected, const char* name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  if (actual == expected) return;
  const auto a = datrie::test::from_file_bytes(actual);
  const auto e = datrie::test::from_file_bytes(expected);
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
      // 252 single-byte keys leave block 1 open with 508..511 free. "\x01\x01"
      // collides with the value node of \x02 at 257 (both parents have one
      // child): \x02's value moves to the open head's free_head 508 and 257
      // goes to the newcomer, whose value node takes 509. "\x03\x02" wants
      // 258 XOR 2 = 256, a child of node 1 (two children against one), so
      // node 3's value node and label 2 move: the base search in block 1
      // (free 510, 511) finds 508 and 509 taken, sets reject 2, moves the
      // block to the closed list and a block 2 is added (capacity 1,024).
      // The freed 258 joins block 1's ring after free_head 510, which takes
      // the block (trials 1) back to the head of the open list, so the new
      // value node is 510 (free_head then 258), not block 2's 513.
      {"252 bytes, \\x01\\x01, \\x03\\x02",
       joined(single_byte_keys(1, 252), {{"\x01\x01", 300}, {"\x03\x02", 301}}), 3,
       joined(single_byte_nodes(1, 252),
              {{2, {508, 0}}, {3, {512, 0}},
               {253, {-255, -254}}, {254, {-253, -255}}, {255, {-254, -253}},
               {257, {509, 1}}, {258, {-511, -511}}, {508, {2, 2}}, {509, {300, 257}},
               {510, {301, 514}}, {511, {-258, -258}},
               {512, {3, 3}}, {513, {-767, -515}}, {514, {510, 3}}, {515, {-513, -516}},
               {767, {-766, -513}}})},
      // The same with a save and open before "\x03\x02": the rebuilt
      // records file block 1 (free 510, 511, lowest 510) in the open list
      // and block 0 in none, and node 1's rebuilt child list is 0, 1.
      {"252 bytes, \\x01\\x01, reopen, \\x03\\x02",
       joined(single_byte_keys(1, 252), {{"\x01\x01", 300}, {"\x03\x02", 301}}), 3,
       joined(single_byte_nodes(1, 252),
              {{2, {508, 0}}, {3, {512, 0}},
               {253, {-255, -254}}, {254, {-253, -255}}, {255, {-254, -253}},
               {257, {509, 1}}, {258, {-511, -511}}, {508, {2, 2}}, {509, {300, 257}},
               {510, {301, 514}}, {511, {-258, -258}},
               {512, {3, 3}}, {513, {-767, -515}}, {514, {510, 3}}, {515, {-513, -516}},
               {767, {-766, -513}}}),
       253},
      // 255 single-byte keys fill block 0 and all of block 1 but 511, which
      // sends block 1 to the closed list. "\x01\x01" collides at 257 as
      // above; \x02's value takes the closed head's 511 (block 1 to the full
      // list), and the newcomer's value node needs a new block: 512.
      {"255 bytes, \\x01\\x01", joined(single_byte_keys(1, 255), {{"\x01\x01", 300}}), 3,
       joined(single_byte_nodes(1, 255),
              {{2, {511, 0}}, {257, {512, 1}}, {511, {2, 2}}, {512, {300, 257}},
               {513, {-767, -514}}, {767, {-766, -513}}})},
      // The same after a save and open: block 0 (no free node) and block 1
      // (one, 511) are filed as they were.
      {"255 bytes, reopen, \\x01\\x01", joined(single_byte_keys(1, 255), {{"\x01\x01", 300}}), 3,
       joined(single_byte_nodes(1, 255),
              {{2, {511, 0}}, {257, {512, 1}}, {511, {2, 2}}, {512, {300, 257}},
               {513, {-767, -514}}, {767, {-766, -513}}}),
       255},
  };
  return table;
}

TEST(DatriePlacement, SavedFilesMatchHandDerivedArrays) {
  temp_dir dir;
  for (const auto& c : cases()) {
    datrie::da trie;
    for (std::size_t i = 0; i < c.insertions.size(); ++i) {
      if (c.reopen_after != 0 && i == c.reopen_after) {
        const std::string mid = dir.file("mid.trie");
        ASSERT_EQ(trie.save(mid), 0) << c.name;
        trie = datrie::da();
        ASSERT_EQ(trie.open(mid), 0) << c.name;
      }
      const auto& ins = c.insertions[i];
      ASSERT_EQ(trie.update(ins.key.data(), ins.key.size(), ins.delta), ins.delta) << c.name;
    }
    const std::string fn = dir.file("0.trie");
    ASSERT_EQ(trie.save(fn), 0) << c.name;
    expect_same_nodes(datrie::test::read_bytes(fn), expected_bytes(c), c.name);
  }
}

TEST(DatriePlacement, SingleKeyFileIs4096Bytes) {
  temp_dir dir;
  datrie::da trie;
  trie.update("a", 1, 1);
  ASSERT_EQ(trie.save(dir.file("a.trie")), 0);
  EXPECT_EQ(datrie::test::read_bytes(dir.file("a.trie")).size(), 4096u);
}

TEST(DatriePlacement, FreshTrieIsOneRingBlock) {
  temp_dir dir;
  datrie::da trie;
  ASSERT_EQ(trie.save(dir.file("fresh.trie")), 0);
  EXPECT_EQ(datrie::test::read_bytes(dir.file("fresh.trie")), datrie::test::to_file_bytes(ring_layout(1)));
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
  expect_same_nodes(datrie::test::read_bytes(dir.file("ab.trie")), expected_bytes(cases()[1]), "open a, add b");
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
    files[run] = datrie::test::read_bytes(whole);
  }
  EXPECT_EQ(files[0], files[1]);

  datrie::da again;
  ASSERT_EQ(again.open(dir.file("whole0.trie")), 0);
  ASSERT_EQ(again.save(dir.file("again.trie")), 0);
  EXPECT_EQ(datrie::test::read_bytes(dir.file("again.trie")), files[0]);
  for (const auto& k : keys) EXPECT_GE(again.exact_match(k.data(), k.size()), 1) << k;
}

}  // namespace

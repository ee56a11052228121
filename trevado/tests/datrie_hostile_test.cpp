// Node array files that do not come from a trie: open() refuses them and
// keeps what the trie held, or, when they pass, every later operation stays
// inside the array (these tests run under ASan in CI).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "datrie/da.h"
#include "datrie_test_util.h"

namespace {

using datrie::node;
using datrie::test::temp_dir;

// A small valid trie: keys ab, ac, abc, b (values 1..4).
std::vector<node> small_trie(temp_dir& dir) {
  datrie::da t;
  int32_t v = 1;
  for (const char* k : {"ab", "ac", "abc", "b"}) t.update(k, std::strlen(k), v++);
  // The saved file is read back as nodes, so each test can mutate a known-good array and write it
  // out again.
  t.save(dir.file("valid.trie"));
  return datrie::test::from_file_bytes(datrie::test::read_bytes(dir.file("valid.trie")));
}

// Index of the node reached by key in a node array (the key must exist).
std::size_t node_of(const std::vector<node>& a, const std::string& key) {
  std::size_t n = 0;
  // Follows base XOR byte from the root without looking at check fields, so a key that is absent
  // yields a node index that means nothing.
  for (char c : key) n = static_cast<std::size_t>(a[n].base ^ static_cast<uint8_t>(c));
  return n;
}

void append_fresh_block(std::vector<node>& v) {
  const int32_t s = static_cast<int32_t>(v.size());
  v.resize(v.size() + 256);
  // Each node of the new 256-node block links to its neighbours by negated index, its base to the
  // previous node and its check to the next; the two ends are joined below into one ring.
  for (int32_t i = s; i < s + 256; ++i) v[i] = {-(i - 1), -(i + 1)};
  // For s = 512, node 512's base becomes -767 and node 767's check becomes -512, closing the ring.
  v[s].base = -(s + 255);
  v[s + 255].check = -s;
}

// A trie holding the key "keep" = 42, to show that a refused open keeps it.
datrie::da keeper() {
  datrie::da t;
  t.update("keep", 4, 42);
  return t;
}

void expect_refused(const std::string& path, const std::string& why, const std::string& reason = "") {
  datrie::da t = keeper();
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.open(path), -1) << why;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.exact_match("keep", 4), 42) << why;
  EXPECT_EQ(t.num_keys(), 1u) << why;
  // Besides the old key surviving, update must still work after a refused open; it returns the
  // key's new value, 1.
  EXPECT_EQ(t.update("more", 4, 1), 1) << why;
  // rfind from position 0 tests that the captured output starts with "error:".
  EXPECT_EQ(out.rfind("error:", 0), 0u) << why << ": " << out;
  // An empty reason skips the message check; the length cases pass none.
  if (!reason.empty()) {
    EXPECT_NE(out.find(reason), std::string::npos) << why << ": " << out;
  }
}

TEST(DatrieHostile, FilesOfTheWrongLengthAreRefused) {
  temp_dir dir;
  // The saved file holds whole blocks of 256 nodes at 8 bytes each, 2048 bytes a block; the cases
  // below cut or extend it off that grid, or empty it.
  const std::string valid = datrie::test::to_file_bytes(small_trie(dir));
  struct {
    const char* name;
    std::string bytes;
  } const table[] = {
      {"empty", ""},
      {"one byte", std::string(1, '\0')},
      {"one node", valid.substr(0, 8)},
      {"odd length", valid.substr(0, 2049)},
      {"half a block", valid.substr(0, 1024)},
      {"truncated last block", valid.substr(0, valid.size() - 8)},
      {"a node too many", valid + std::string(8, '\0')},
  };
  for (const auto& c : table) {
    datrie::test::write_bytes(dir.file("bad.trie"), c.bytes);
    expect_refused(dir.file("bad.trie"), c.name);
  }
}

TEST(DatrieHostile, MissingFileIsReported) {
  temp_dir dir;
  datrie::da t = keeper();
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.open(dir.file("none.trie")), -1);
  // The whole output is compared, so exactly this one line must be printed for a missing file.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error:file not exit!\n");
  EXPECT_EQ(t.exact_match("keep", 4), 42);
}

TEST(DatrieHostile, BrokenStructureIsRefused) {
  temp_dir dir;
  const auto valid = small_trie(dir);
  const std::size_t n = valid.size();
  const std::size_t a = node_of(valid, "a"), ab = node_of(valid, "ab"), b = node_of(valid, "b");
  // ab's base is used as a node index; the "parent is a value node" case below makes free1 a child
  // of that node.
  const std::size_t ab_value = static_cast<std::size_t>(valid[ab].base);
  // A free node of block 1 (its base and check are ring links).
  std::size_t free1 = 256;
  while (valid[free1].check >= 0) ++free1;
  struct {
    const char* name;
    const char* reason;
    std::function<void(std::vector<node>&)> mutate;
  } const table[] = {
      {"root base moved", "bad root node", [](auto& v) { v[0].base = 256; }},
      {"root used as a child", "bad root node", [](auto& v) { v[0].check = 5; }},
      {"parent outside the array", "parent outside the array", [&](auto& v) { v[ab].check = static_cast<int32_t>(n + 3); }},
      {"parent far outside", "parent outside the array", [&](auto& v) { v[ab].check = INT32_MAX; }},
      {"parent is a free node", "parent is not an inner node", [&](auto& v) { v[ab].check = static_cast<int32_t>(free1); }},
      {"parent is a value node", "parent is not an inner node", [&](auto& v) { v[free1] = {0, static_cast<int32_t>(ab_value)}; }},
      {"child outside its parent's block", "node outside its parent's block", [&](auto& v) {
         append_fresh_block(v);
         // Points a's base at the start of a freshly appended block, while a's children, whose
         // check still names a, lie in the original block.
         v[a].base = static_cast<int32_t>(n);
       }},
      {"inner base outside the array", "base outside the array", [&](auto& v) { v[ab].base = static_cast<int32_t>(n + 512); }},
      {"inner base negative", "base outside the array", [&](auto& v) { v[b].base = -7; }},
      {"inner base without children", "base outside the array", [&](auto& v) { v[b].base = -1; }},
      {"inner base in the root's block", "base outside the array", [&](auto& v) { v[b].base = 100; }},
      {"inner node without value or child", "inner node without value or child",
       [&](auto& v) { v[static_cast<std::size_t>(v[b].base)] = v[free1]; }},
      {"cycle of parents", "cycle of parents",
       [&](auto& v) {
         // Two new nodes in block 1 that are each other's parent.
         std::size_t x = free1, y = free1 + 1;
         while (v[y].check >= 0) ++y;
         // Each base is the start of the other node's block and each check names the other node,
         // so following parents from either one never reaches the root.
         v[x] = {static_cast<int32_t>(y & ~255u), static_cast<int32_t>(y)};
         v[y] = {static_cast<int32_t>(x & ~255u), static_cast<int32_t>(x)};
       }},
      {"free ring leaves its block", "free ring leaves its block", [&](auto& v) { v[free1].check = -1; }},
      {"free ring points at the root", "free ring leaves its block", [&](auto& v) { v[free1].base = 0; v[free1].check = -INT32_MAX; }},
      {"free ring link not mutual", "broken free ring", [&](auto& v) { v[free1].check = -static_cast<int32_t>(free1); }},
      {"free ring split in two", "more than one free ring in a block",
       [&](auto& v) {
         // Fresh trailing block: cut its one ring of 256 into two of 128.
         append_fresh_block(v);
         const int32_t s = static_cast<int32_t>(n);
         for (int32_t i = 0; i < 256; ++i) {
           const int32_t half = i < 128 ? 0 : 128;
           const int32_t at = i - half;
           // The first half of the ring covers s..s+127 and the second s+128..s+255; within each
           // half, offset at links back to (at+127)%128 and on to (at+1)%128, so at = 0 links back
           // to 127 and on to 1.
           v[s + i] = {-(s + half + (at + 127) % 128), -(s + half + (at + 1) % 128)};
         }
       }},
  };
  for (const auto& c : table) {
    // Each case mutates its own copy of the valid array, so one mutation never carries into the
    // next.
    auto v = valid;
    c.mutate(v);
    datrie::test::write_bytes(dir.file("bad.trie"), datrie::test::to_file_bytes(v));
    expect_refused(dir.file("bad.trie"), c.name, c.reason);
  }
  // The unmodified array is accepted, so each refusal above is its mutation's.
  datrie::da t;
  ASSERT_EQ(t.open(dir.file("valid.trie")), 0);
  EXPECT_EQ(t.exact_match("abc", 3), 3);
}

// Everything a caller can do with a trie, on whatever open() accepted.
void exercise(datrie::da& t, std::mt19937& rng, const temp_dir& dir) {
  // The probes are keys, a prefix, misses and non-ASCII bytes; find starts from a random node up
  // to 10 past the array's size, so start nodes outside the array are tried too.
  static const char* probes[] = {"ab", "abc", "b", "zz", "a", "\xff\x01", "ac"};
  for (const char* p : probes) {
    t.exact_match(p, std::strlen(p));
    std::size_t from = rng() % (t.size() + 10), pos = 0;
    t.find(p, std::strlen(p), from, pos);
  }
  // The buffer holds num_keys() + 1 results, at least what dump requires; dump exits when given
  // fewer than num_keys slots.
  std::vector<datrie::key_result> out(t.num_keys() + 1);
  const std::size_t n = t.dump(out.data(), out.size());
  for (std::size_t i = 0; i < n; ++i) t.key_at(out[i].node, out[i].length);
  t.predict("a", 1, out.data(), out.size());
  // key_at is called on a random node and length, either of which may lie outside the array or run
  // past the root.
  t.key_at(rng() % (t.size() + 10), rng() % 20);
  for (int i = 0; i < 40; ++i) {
    std::string k(1 + rng() % 6, 'a');
    // Bytes are drawn from 1..255, never 0, because a key with a zero byte is fatal to update.
    for (auto& c : k) c = static_cast<char>(1 + rng() % 255);
    t.update(k.data(), k.size(), 1);
  }
  // A non-null result names a problem in the block lists that the inserts left behind.
  ASSERT_STREQ(t.block_lists_problem_for_testing(), nullptr);
  std::vector<datrie::key_result> after(t.num_keys());
  t.dump(after.data(), after.size());
  // Saving and reopening checks that a trie open() accepted is still accepted after the inserts.
  ASSERT_EQ(t.save(dir.file("out.trie")), 0);
  datrie::da again;
  ASSERT_EQ(again.open(dir.file("out.trie")), 0) << "a trie that passed open() wrote a file open() refuses";
}

TEST(DatrieHostile, FlippedBytesAreRefusedOrHandledInBounds) {
  temp_dir dir;
  datrie::da base;
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::string k(1 + rng() % 8, 'a');
    for (auto& c : k) c = static_cast<char>('a' + rng() % 6);
    // Only the letters a to f are used, so keys share many prefixes; existing keys are skipped
    // because update would add to their values.
    if (base.exact_match(k.data(), k.size()) < 0) base.update(k.data(), k.size(), i + 1);
  }
  ASSERT_EQ(base.save(dir.file("base.trie")), 0);
  const std::string valid = datrie::test::read_bytes(dir.file("base.trie"));
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = valid;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // One to four single-bit flips anywhere in the file; the length stays valid, so only the
    // structure checks can refuse it.
    for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] ^= static_cast<char>(1u << (rng() % 8));
    datrie::test::write_bytes(dir.file("m.trie"), bytes);
    datrie::da t;
    testing::internal::CaptureStdout();
    const int rc = t.open(dir.file("m.trie"));
    testing::internal::GetCapturedStdout();
    // Refused files are skipped; only accepted ones go on to be exercised.
    if (rc != 0) continue;
    ++accepted;
    exercise(t, rng, dir);
  }
  // Flips inside the value nodes' values are harmless and get through.
  EXPECT_GT(accepted, 0);
}

TEST(DatrieHostile, RandomBytesAreRefusedOrHandledInBounds) {
  temp_dir dir;
  std::mt19937 rng(11);
  int refused = 0, valid_rounds = 0, valid_accepted = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    // Every third round a well-formed file of random keys, which open must
    // take; the others small numbers that make plausible indices, or noise.
    const bool valid = round % 3 == 2;
    if (valid) {
      datrie::da made;
      for (int k = 0; k < 1 + static_cast<int>(rng() % 60); ++k) {
        std::string key(1 + rng() % 6, 'a');
        for (auto& c : key) c = static_cast<char>(1 + rng() % 255);
        made.update(key.data(), key.size(), k + 1);
      }
      ASSERT_EQ(made.save(dir.file("v.trie")), 0);
      bytes = datrie::test::read_bytes(dir.file("v.trie"));
      ++valid_rounds;
    } else {
      // One to three blocks of 2048 bytes, so the length check passes and the node contents must
      // be judged.
      bytes.assign(2048 * (1 + rng() % 3), '\0');
      const bool noise = round % 3 == 0;
      for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // The other rounds draw values in -512..511, small enough to point inside or just outside
        // an array of up to three blocks.
        const int32_t v = noise ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 1024) - 512;
        // Stores v lowest byte first, four bytes for each int32 field.
        for (int s = 0; s < 4; ++s) bytes[i + s] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * s)) & 0xFF);
      }
    }
    datrie::test::write_bytes(dir.file("r.trie"), bytes);
    datrie::da t;
    testing::internal::CaptureStdout();
    const int rc = t.open(dir.file("r.trie"));
    testing::internal::GetCapturedStdout();
    if (rc != 0) {
      ++refused;
      continue;
    }
    // valid_accepted counts only the well-formed rounds; it is checked below to equal
    // valid_rounds.
    valid_accepted += valid ? 1 : 0;
    exercise(t, rng, dir);
  }
  // Random bytes are almost never a trie: open must have refused some, and
  // every well-formed file got through to be exercised.
  EXPECT_GT(refused, 0);
  EXPECT_EQ(valid_accepted, valid_rounds);
}

}  // namespace

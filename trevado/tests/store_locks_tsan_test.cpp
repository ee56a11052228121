// The directory lock between handles in threads of one process: loads beside
// flushes see whole dictionaries, and a lock held too long fails the others'
// calls after the bound instead of holding them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "store/dir_commit.h"
#include "store_test_util.h"
#include "trevado.h"

namespace {

using double_array_trie::test::ScratchDir;

std::string info_of(datrie_dict_t dict, const std::string& term) {
  datrie_exact_result out{};
  return datrie_dict_exactsearch(dict, term.c_str(), &out) == 1 ? std::string(out.info) : "";
}

TEST(StoreLockThreads, LoadsBesideFlushesSeeWholeDictionaries) {
  ScratchDir scratch;
  constexpr int kBatches = 12, kPerBatch = 20;
  std::atomic<bool> writing{true};
  std::atomic<int> torn{0}, failed{0}, loads{0};
  // Each batch uses a fresh handle that loads the directory, adds 20 keys whose extra string is
  // "e" plus the key, and flushes, so every flush writes all earlier batches plus one more.
  std::thread writer([&] {
    for (int b = 0; b < kBatches; ++b) {
      datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
      if (datrie_dict_load(dict) != 0) ++failed;
      for (int i = 0; i < kPerBatch; ++i) {
        const std::string key = "b" + std::to_string(b) + "_" + std::to_string(i);
        datrie_dict_add(dict, key.c_str(), ("e" + key).c_str(), 0);
      }
      if (datrie_dict_flush(dict) != 0) ++failed;
      datrie_dict_delete(dict);
    }
    writing = false;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      // Readers keep loading until the writer clears `writing`; `loads` is counted over all four
      // readers together.
      while (writing) {
        datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
        if (datrie_dict_load(dict) != 0) ++failed;
        ++loads;
        // A batch is there whole, with its strings, or not at all.
        for (int b = 0; b < kBatches; ++b) {
          const std::string first = "b" + std::to_string(b) + "_0";
          // If a batch's first key is missing, the batch counts as not yet flushed and is skipped;
          // if it is present, each of its 20 keys must carry "e<key>\n", and every key that does
          // not adds 1 to torn.
          if (info_of(dict, first).empty()) continue;
          for (int i = 0; i < kPerBatch; ++i) {
            const std::string key = "b" + std::to_string(b) + "_" + std::to_string(i);
            torn += info_of(dict, key) != "e" + key + "\n";
          }
        }
        datrie_dict_delete(dict);
      }
    });
  }
  writer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(loads, 0);
}

// These are globals because the hook is given as a plain function, which has no access to the
// test's locals.
std::atomic<bool> holding{false}, release{false};

// Runs inside the flusher's flush through flush_step_for_testing: it signals that the flush has
// reached that step, then keeps the flush there, polling every 1 ms, until the main thread sets
// release.
void hold_until_released() {
  holding = true;
  while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(StoreLockThreads, HeldLockFailsOtherHandlesAfterTheBoundThenLetsThemIn) {
  ScratchDir scratch;
  double_array_trie::lock_wait_bound = std::chrono::milliseconds(100);
  double_array_trie::flush_step_for_testing = &hold_until_released;
  std::atomic<int> flushed{1};
  std::thread flusher([&] {
    datrie_dict_t dict = datrie_dict_create(-1, scratch.str().c_str());
    datrie_dict_add(dict, "held", "h", 0);
    flushed = datrie_dict_flush(dict);
    datrie_dict_delete(dict);
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // While the flusher is held, a second handle's load and flush must each give up with -1 after
  // the bound instead of waiting.
  datrie_dict_t other = datrie_dict_create(-1, scratch.str().c_str());
  EXPECT_EQ(datrie_dict_load(other), -1);
  datrie_dict_add(other, "waiting", nullptr, 0);
  EXPECT_EQ(datrie_dict_flush(other), -1);
  datrie_dict_delete(other);
  release = true;
  flusher.join();
  // The hook and the bound are reset before any new handle is made, so the later load runs
  // normally.
  double_array_trie::flush_step_for_testing = nullptr;
  double_array_trie::lock_wait_bound = std::chrono::seconds(10);
  EXPECT_EQ(flushed, 0);
  other = datrie_dict_create(-1, scratch.str().c_str());
  EXPECT_EQ(datrie_dict_load(other), 0);
  EXPECT_EQ(info_of(other, "held"), "h\n");
  datrie_dict_delete(other);
}

}  // namespace

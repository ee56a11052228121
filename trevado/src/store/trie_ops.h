// The store's view of datrie::da: the few trie operations it needs, in one
// place, with keys as byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace datrie {
class da;
}

namespace double_array_trie {

using Trie = datrie::da;

// One key found by enumeration: its value, the number of key bytes below the
// node where the enumeration started, and the node of its last byte.
struct KeyHit {
  int32_t value;
  std::size_t length;
  std::size_t node;
};

std::shared_ptr<Trie> new_trie();
// The key's value, or -1 when absent (also for an empty key).
int32_t trie_find(const Trie& trie, std::string_view key);
// Takes the keys added since into the trie's sorted key copy, so that the
// next trie_find answers from it; for searches, after adds.
void trie_settle(Trie& trie);
// Walks key[pos, length) on from node `from`, as far as the trie goes: true
// when all of it was walked, and then value is the key's value or -1. `from`
// and `pos` end where the walk stopped, so a longer key with the same start
// continues from there.
bool trie_walk(const Trie& trie, const char* key, std::size_t length, std::size_t& from,
               std::size_t& pos, int32_t& value);
// REQUIRES: key is not empty and absent. Stores it with value.
void trie_insert(Trie& trie, std::string_view key, int32_t value);
// Nodes in use; the node array holds 8 bytes per node.
std::size_t trie_node_count(const Trie& trie);
std::size_t trie_num_keys(const Trie& trie);
// Lists the first capacity keys beginning with prefix, in ascending byte
// order, the way the trie's own enumerations do (from its sorted copy of the
// keys once it has one, also right after an insertion): visit(context, value, bytes) gets each key's value
// and its bytes below the prefix, valid during the call only. Returns how
// many keys were visited.
using KeyVisit = void (*)(void* context, int32_t value, std::string_view bytes);
std::size_t trie_predict(Trie& trie, std::string_view prefix, std::size_t capacity, KeyVisit visit,
                         void* context);
// The same with visit(value, bytes).
template <typename Visit>
std::size_t trie_predict(Trie& trie, std::string_view prefix, std::size_t capacity, Visit&& visit) {
  using V = std::remove_reference_t<Visit>;
  return trie_predict(
      trie, prefix, capacity,
      [](void* context, int32_t value, std::string_view bytes) { (*static_cast<V*>(context))(value, bytes); },
      const_cast<void*>(static_cast<const void*>(&visit)));
}
// Every key, lengths counted from the root.
std::vector<KeyHit> trie_dump(Trie& trie);
// The length bytes of the key that ends at node.
std::string trie_key_at(const Trie& trie, std::size_t node, std::size_t length);
// 0 or -1, as the trie reports them. An opened trie has its sorted key copy.
int trie_open(Trie& trie, const std::string& path);
int trie_save(Trie& trie, const std::string& path);
// Writes the node array to path itself (no rename), synced; 0 or -1.
int trie_write(Trie& trie, const std::string& path);

}  // namespace double_array_trie

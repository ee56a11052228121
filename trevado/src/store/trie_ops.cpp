#include "store/trie_ops.h"

#include "datrie/da.h"

namespace double_array_trie {

std::shared_ptr<Trie> new_trie() { return std::make_shared<Trie>(); }

int32_t trie_find(const Trie& trie, std::string_view key) {
  if (key.empty()) return -1;
  const int32_t v = trie.exact_match(key.data(), key.size());
  return v < 0 ? -1 : v;
}

void trie_settle(Trie& trie) { trie.settle_keys(); }

bool trie_walk(const Trie& trie, const char* key, std::size_t length, std::size_t& from,
               std::size_t& pos, int32_t& value) {
  const int32_t v = trie.find(key, length, from, pos);
  if (pos < length) return false;  // the path broke
  value = v < 0 ? -1 : v;
  return true;
}

void trie_insert(Trie& trie, std::string_view key, int32_t value) {
  trie.update(key.data(), key.size(), value);
}

std::size_t trie_node_count(const Trie& trie) { return trie.size(); }

std::size_t trie_num_keys(const Trie& trie) { return trie.num_keys(); }

std::size_t trie_predict(Trie& trie, std::string_view prefix, std::size_t capacity, KeyVisit visit,
                         void* context) {
  // Stops at capacity instead of listing every key below a short prefix.
  if (capacity == 0) return 0;
  std::size_t count = 0;
  trie.predict_values(prefix.data(), prefix.size(), [&](int32_t value, std::string_view bytes) {
    visit(context, value, bytes);
    return ++count < capacity;
  });
  return count;
}

std::vector<KeyHit> trie_dump(Trie& trie) {
  std::vector<datrie::key_result> found(trie.num_keys());
  const std::size_t n = trie.dump(found.data(), found.size());
  std::vector<KeyHit> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back({found[i].value, found[i].length, found[i].node});
  return out;
}

std::string trie_key_at(const Trie& trie, std::size_t node, std::size_t length) {
  return trie.key_at(node, length);
}

// A dictionary read from disk is searched, so its sorted key copy is built
// with the load: the first exact searches use it too, not only those after
// enough listings. A load takes about 2.2 times as long for it (256-281 ms
// in place of 110-139 ms for 294,535 keys), and the copy stands in place of
// the links, which a walk or an add rebuilds.
int trie_open(Trie& trie, const std::string& path) {
  const int result = trie.open(path);
  if (result == 0) trie.index_keys();
  return result;
}

int trie_save(Trie& trie, const std::string& path) { return trie.save(path); }

int trie_write(Trie& trie, const std::string& path) { return trie.write_file(path); }

}  // namespace double_array_trie

#include "align/term_stores.h"

#include "utf.h"

namespace concordel {

namespace {
// Trie nodes a store may hold: 2^30 bytes.
constexpr int32_t kStoreSizeLimit = 1 << 30;
}  // namespace

datrie_dict_t ImportTermStore(const std::string& path) {
  datrie_dict_t store = datrie_dict_create(kStoreSizeLimit, "");
  if (store == nullptr) return nullptr;
  datrie_dict_load(store);  // an empty store directory may hold nothing: ignored
  if (datrie_dict_import(store, path.c_str()) < 0) {
    datrie_dict_delete(store);
    return nullptr;
  }
  return store;
}

void ReleaseTermStore(datrie_dict_t store) { datrie_dict_delete(store); }

std::string PairDictionaryPath(const std::u16string& dir, int32_t low, int32_t high) {
  return kestrin::utf::Utf16ToUtf8String(dir) + "/" + std::to_string(low) + "_" +
         std::to_string(high) + ".txt";
}

}  // namespace concordel

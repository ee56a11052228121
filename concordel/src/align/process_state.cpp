#include "align/process_state.h"

namespace concordel {

namespace {

// Owns the process-wide instance. The stores it registered live as long as
// the library does and are released when it is unloaded; aligners only ever
// hold copies of the handles.
struct ProcessDictionaryOwner {
  CDictionary dictionary;
  ~ProcessDictionaryOwner() {
    for (auto& [pair, store] : dictionary.stores) ReleaseTermStore(store);
  }
};

}  // namespace

CDictionary& ProcessDictionary() {
  static ProcessDictionaryOwner owner;
  return owner.dictionary;
}

}  // namespace concordel

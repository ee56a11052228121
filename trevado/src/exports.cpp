// The C surface: converts arguments, keeps every exception inside, and maps
// null handles and failures to the documented results.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"
#include "trevado.h"

namespace {

using double_array_trie::IDatrie;

IDatrie* store_of(datrie_dict_t dict) { return reinterpret_cast<IDatrie*>(dict); }

// Calls search with the normalised text, NUL-terminated: on the stack for
// all but long texts, so that a search allocates nothing for its input.
template <typename Search>
int with_normalized(const char* text, Search&& search) {
  const std::string_view input(text);
  char small[1024];
  if (double_array_trie::normalized_capacity(input.size()) < sizeof small) {
    small[double_array_trie::normalize_utf8(input, small)] = 0;
    return search(small);
  }
  std::string normal;
  double_array_trie::normalize_utf8(input, normal);
  return search(normal.c_str());
}

// Runs body on the store; -1 for a null handle or when anything is thrown.
template <typename Body>
int guarded(datrie_dict_t dict, Body&& body) noexcept {
  if (dict == nullptr) return -1;
  try {
    return body(*store_of(dict));
  } catch (...) {
    return -1;
  }
}

}  // namespace

extern "C" {

TREVADO_EXPORT datrie_dict_t datrie_dict_create(int maxsize, const char* dir) {
  try {
    IDatrie* store = new double_array_trie::datrie_wrapper_imp(maxsize, dir ? dir : "");
    return reinterpret_cast<datrie_dict_t>(store);
  } catch (...) {
    // Only memory can run out here. A null handle fails every call that is
    // given it, where ending the process would end the caller.
    std::fputs("trevado: out of memory\n", stderr);
    return nullptr;
  }
}

TREVADO_EXPORT void datrie_dict_delete(datrie_dict_t dict) { delete store_of(dict); }

TREVADO_EXPORT int datrie_dict_load(datrie_dict_t dict) {
  return guarded(dict, [](IDatrie& store) { return store.load(); });
}

TREVADO_EXPORT int datrie_dict_import(datrie_dict_t dict, const char* path) {
  return guarded(dict, [&](IDatrie& store) { return path ? store.import(path) : -1; });
}

TREVADO_EXPORT int datrie_dict_add(datrie_dict_t dict, const char* term, const char* ext,
                                int reserved) {
  return guarded(dict, [&](IDatrie& store) {
    if (term == nullptr) return -1;
    // Normalised as the searches normalise their input, or a term with a
    // capital outside ASCII could never be found.
    return store.add(double_array_trie::normalize_utf8(term).c_str(), ext, reserved);
  });
}

TREVADO_EXPORT int datrie_del_extinfo(datrie_dict_t dict, const char* term, const char* ext) {
  return guarded(dict, [&](IDatrie& store) { return store.delete_extra_string(term, ext); });
}

TREVADO_EXPORT int datrie_dict_exactsearch(datrie_dict_t dict, const char* term,
                                        datrie_exact_result* out) {
  return guarded(dict, [&](IDatrie& store) {
    if (term == nullptr || out == nullptr) return 0;
    return with_normalized(term, [&](const char* normal) { return store.exact_search(normal, out); });
  });
}

TREVADO_EXPORT int datrie_dict_prefixsearch(datrie_dict_t dict, const char* prefix,
                                         datrie_term_result* out, int maxCount) {
  return guarded(dict, [&](IDatrie& store) {
    if (prefix == nullptr || out == nullptr) return 0;
    return with_normalized(prefix,
                           [&](const char* normal) { return store.prefix_search(normal, out, maxCount); });
  });
}

TREVADO_EXPORT int datrie_dict_get_terms(datrie_dict_t dict, const char* text,
                                      datrie_term_result* out, int maxCount) {
  return guarded(dict, [&](IDatrie& store) {
    if (text == nullptr || out == nullptr) return 0;
    return store.get_terms_of_text(text, out, maxCount);
  });
}

TREVADO_EXPORT int datrie_dict_flush(datrie_dict_t dict) {
  return guarded(dict, [](IDatrie& store) { return store.flush(); });
}

TREVADO_EXPORT int datrie_dict_dump(datrie_dict_t dict, int trieId, const char* path) {
  return guarded(dict, [&](IDatrie& store) {
    return store.dump(static_cast<int16_t>(trieId), path);
  });
}

}  // extern "C"

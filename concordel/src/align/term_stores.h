// Concordel's only use of Trevado: the term stores LoadDictionary registers
// (CDictionary picks among them in dictionary.cpp).
// Alignment never reads a store: the similarity of dictionary.h rests on
// number tokens alone.
#pragma once

#include <cstdint>
#include <string>

#include "trevado.h"

namespace concordel {

// A new store, loaded from its (empty) folder, with the term pairs of the
// file at `path` imported; null when the store cannot be made or the import
// fails (the store is deleted then).
datrie_dict_t ImportTermStore(const std::string& path);

// Deletes a store ImportTermStore made.
void ReleaseTermStore(datrie_dict_t store);

// The path of the term-pair file of the language pair (low, high) in dir:
// dir, "/", "<low>_<high>.txt", as UTF-8.
std::string PairDictionaryPath(const std::u16string& dir, int32_t low, int32_t high);

}  // namespace concordel

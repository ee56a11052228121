// The abstract dictionary store behind a datrie_dict_t handle.
#pragma once

#include <cstdint>

#include "trevado.h"

namespace double_array_trie {

class IDatrie {
 public:
  virtual ~IDatrie() = default;
  // Reads the directory's tries, extra-information tables and ext.txt. 0 or -1.
  virtual int load() = 0;
  // Imports a term-pair file. 0, or -1 when it cannot be opened.
  virtual int import(const char* path) = 0;
  // Adds a term; the term's value, or -1.
  virtual int add(const char* term, const char* ext, int reserved) = 0;
  // REQUIRES: term is normalised UTF-8. 1 found and out filled, else 0.
  virtual int exact_search(const char* term, datrie_exact_result* out) = 0;
  // REQUIRES: prefix is normalised UTF-8. Records written.
  virtual int prefix_search(const char* prefix, datrie_term_result* out, int maxCount) = 0;
  // REQUIRES: text is normalised UTF-8. Records written.
  virtual int get_terms(const char* text, datrie_term_result* out, int maxCount) = 0;
  // get_terms of the normalisation of text, any UTF-8. Records written.
  virtual int get_terms_of_text(const char* text, datrie_term_result* out, int maxCount) = 0;
  // Removes the extra strings equal to ext from term's value. 0 or -1.
  virtual int delete_extra_string(const char* term, const char* ext) = 0;
  // Saves the changed tries and ext.txt together. 0, or -1 when a file
  // could not be written, synced or renamed.
  virtual int flush() = 0;
  // Lists a trie's keys; the number of keys or -1.
  virtual int dump(int16_t trie, const char* path) = 0;
};

}  // namespace double_array_trie

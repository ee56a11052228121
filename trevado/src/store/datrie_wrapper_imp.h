// The dictionary store: tries by number, extra-information tables, next
// values and extra strings, all tied to one directory. Only trie 0 is filled
// and searched. Not thread-safe: one thread at a time per store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/dir_commit.h"
#include "store/ext_text.h"
#include "store/extinfo.h"
#include "store/idatrie.h"
#include "store/trie_ops.h"

namespace double_array_trie {

// One entry of the term list of match_terms: value -1 for a token that is not
// in the dictionary.
struct MatchedTerm {
  std::string term;
  int32_t value;
};

class datrie_wrapper_imp final : public IDatrie {
 public:
  datrie_wrapper_imp(int maxsize, std::string directory);
  ~datrie_wrapper_imp() override;

  int load() override;
  int import(const char* path) override;
  int add(const char* term, const char* ext, int reserved) override;
  int exact_search(const char* term, datrie_exact_result* out) override;
  int prefix_search(const char* prefix, datrie_term_result* out, int maxCount) override;
  int get_terms(const char* text, datrie_term_result* out, int maxCount) override;
  int get_terms_of_text(const char* text, datrie_term_result* out, int maxCount) override;
  int delete_extra_string(const char* term, const char* ext) override;
  int flush() override;
  int dump(int16_t trie, const char* path) override;

  // Copies the 2,048-byte record of value v of trie t into info. 0, or -1
  // when there is none.
  int get_extinfo(int16_t t, int32_t v, char* info) const;
  // The trie number of a term: every term lives in trie 0.
  static int16_t get_trie_id([[maybe_unused]] std::string_view term) { return 0; }
  // True (and reported) when the tries' node arrays reach maxsize.
  bool is_over_maxsize() const;
  // The dictionary terms of a normalised UTF-8 text, in output order.
  std::vector<MatchedTerm> match_terms(std::string_view text) const;
  // The same for a normalised text already in UTF-16.
  std::vector<MatchedTerm> match_terms(const std::u16string& units) const;

 private:
  // The value of key in trie 0, or -1.
  int32_t find_term(std::string_view key) const;
  // The info text of value v of trie t: the text of its .ext record, if
  // any, then each extra string and a line feed, cut to 2,047 bytes.
  void fill_info(int16_t t, int32_t v, char* info) const;
  int write_terms(const std::vector<MatchedTerm>& terms, datrie_term_result* out,
                  int maxCount) const;
  void attach(int32_t value, std::string_view text) {
    extra_strings_[value].emplace_back(text);
    ++string_edits_;
  }
  // Takes stamps as what the directory holds of this handle's dictionary.
  void remember_saved(FileStamps stamps);

  int32_t maxsize_;
  std::string directory_;
  std::string wide_directory_;  // directory_ with a final "/", or empty
  std::array<int32_t, 256> dirty_{};
  std::unordered_map<int16_t, std::shared_ptr<Trie>> tries_;
  std::unordered_map<int16_t, std::shared_ptr<dat_extinfo>> extinfos_;
  std::unordered_map<int16_t, int32_t> next_values_;
  ExtraStrings extra_strings_;
  // Attachments and removals of extra strings so far.
  uint64_t string_edits_ = 0;
  // The state of the last load (of a handle that held nothing) or flush: a
  // flush with nothing changed since writes nothing, and one whose target
  // files were replaced by another flush since then is refused, as it would
  // write this handle's memory over the other's terms.
  bool seen_directory_ = false;
  FileStamps saved_stamps_;  // empty for a handle that never looked
  std::unordered_map<int16_t, int32_t> saved_next_values_;
  uint64_t saved_string_edits_ = 0;
};

}  // namespace double_array_trie

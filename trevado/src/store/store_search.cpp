// Exact and prefix search over trie 0, term extraction records, and the info
// text that every result carries.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/datrie_wrapper_imp.h"
#include "store/normalize.h"

namespace double_array_trie {
namespace {

constexpr std::size_t kInfoTextBytes = kExtRecordSize - 1;
constexpr std::size_t kTermBytes = 255;
constexpr int kMaxPrefixResults = 512;
constexpr int64_t kTrieIdFactor = 10'000'000;

int64_t term_id(int16_t trie, int32_t value) {
  return int64_t{static_cast<uint16_t>(trie)} * kTrieIdFactor + value;
}

void set_term(char* field, std::string_view term) {
  const std::size_t n = std::min(term.size(), kTermBytes);
  std::memcpy(field, term.data(), n);
  std::memset(field + n, 0, kTermBytes + 1 - n);
}

// Zeroes n bytes (at least 16) with plain vector stores. Records are filled
// by the hundred; for a few hundred bytes the string instruction that memset
// becomes here is slow to start. The stores are aligned but for the first
// and the last, so that none is split across two cache lines (records are
// only 8-byte aligned).
void zero_fill(char* p, std::size_t n) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  char* const end = p + n;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), zero);
  char* q = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t{15});
  for (; q + 64 <= end; q += 64) {
    _mm_store_si128(reinterpret_cast<__m128i*>(q), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(q + 16), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(q + 32), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(q + 48), zero);
  }
  for (; q + 16 <= end; q += 16) _mm_store_si128(reinterpret_cast<__m128i*>(q), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), zero);
#else
  std::memset(p, 0, n);
#endif
}

// head followed by tail, cut and zero-filled as set_term does; the field is
// cleared whole first.
void set_term(char* field, std::string_view head, std::string_view tail) {
  const std::size_t h = std::min(head.size(), kTermBytes);
  const std::size_t t = std::min(tail.size(), kTermBytes - h);
  zero_fill(field, kTermBytes + 1);
  std::memcpy(field, head.data(), h);
  std::memcpy(field + h, tail.data(), t);
}

}  // namespace

void datrie_wrapper_imp::fill_info(int16_t t, int32_t v, char* info) const {
  std::size_t length = 0;
  // Without a record the bytes after the text are zero; with one they are
  // what the record holds there.
  const bool has_record = get_extinfo(t, v, info) == 0;
  auto strings = extra_strings_.find(v);
  if (!has_record && strings == extra_strings_.end()) {
    zero_fill(info, kExtRecordSize);
    return;
  }
  if (has_record) {
    // A record without a zero byte is cut to the text's limit.
    length = strnlen(info, kInfoTextBytes);
  }
  if (strings != extra_strings_.end()) {
    for (const std::string& text : strings->second) {
      const std::size_t n = std::min(text.size(), kInfoTextBytes - length);
      std::memcpy(info + length, text.data(), n);
      length += n;
      if (n < text.size() || length == kInfoTextBytes) break;
      info[length++] = '\n';
    }
  }
  if (has_record) {
    info[length] = 0;
  } else {
    std::memset(info + length, 0, kExtRecordSize - length);
  }
}

int datrie_wrapper_imp::exact_search(const char* term, datrie_exact_result* out) {
  if (term == nullptr || out == nullptr) return 0;
  // Terms added since the last search go into the sorted key copy first;
  // the adds themselves only set them aside.
  if (auto trie = tries_.find(0); trie != tries_.end()) trie_settle(*trie->second);
  const int32_t v = find_term(term);
  if (v < 0) return 0;
  fill_info(0, v, out->info);
  out->id = term_id(0, v);
  return 1;
}

int datrie_wrapper_imp::prefix_search(const char* prefix, datrie_term_result* out,
                                      int maxCount) {
  if (prefix == nullptr || out == nullptr || maxCount <= 0 || *prefix == 0) return 0;
  auto trie = tries_.find(0);
  if (trie == tries_.end()) return 0;
  const std::string_view head(prefix);
  const std::size_t capacity = static_cast<std::size_t>(std::min(maxCount, kMaxPrefixResults));
  datrie_term_result* record = out;
  const std::size_t count =
      trie_predict(*trie->second, head, capacity, [&](int32_t value, std::string_view below) {
        set_term(record->term, head, below);
        fill_info(0, value, record->info);
        record->id = term_id(0, value);
        ++record;
      });
  return static_cast<int>(count);
}

int datrie_wrapper_imp::get_terms(const char* text, datrie_term_result* out, int maxCount) {
  if (text == nullptr || out == nullptr || maxCount <= 0) return 0;
  return write_terms(match_terms(text), out, maxCount);
}

int datrie_wrapper_imp::get_terms_of_text(const char* text, datrie_term_result* out,
                                          int maxCount) {
  if (text == nullptr || out == nullptr || maxCount <= 0) return 0;
  return write_terms(match_terms(normalize_to_units(text)), out, maxCount);
}

int datrie_wrapper_imp::write_terms(const std::vector<MatchedTerm>& terms,
                                    datrie_term_result* out, int maxCount) const {
  const std::size_t capacity = static_cast<std::size_t>(maxCount);
  const std::size_t count = std::min(terms.size(), capacity);
  // Every byte of a written record is set below, so only the records after
  // them are zeroed.
  std::memset(out + count, 0, sizeof(datrie_term_result) * (capacity - count));
  for (std::size_t i = 0; i < count; ++i) {
    set_term(out[i].term, terms[i].term);
    if (terms[i].value < 0) {
      out[i].id = -1;
      std::memset(out[i].info, 0, sizeof out[i].info);
    } else {
      fill_info(0, terms[i].value, out[i].info);
      out[i].id = term_id(get_trie_id(terms[i].term), terms[i].value);
    }
  }
  return static_cast<int>(count);
}

}  // namespace double_array_trie

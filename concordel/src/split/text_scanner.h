// Cuts a UTF-16 text into tokens and finds candidate sentence ends.
//
// The scanner walks the text once. A chunk is one class-1 character (CJK,
// kana, Thai) or a maximal run of letters, digits and punctuation; spaces
// separate chunks. Inside a chunk it pairs brackets and ASCII quotes, asks
// the language rules whether punctuation at the chunk's edges belongs to the
// text around it, and cuts the chunk into tokens by a fixed layout table
// (scan_layout.h). Tokens feed the aligner's word counts; candidates feed
// the sentence splitter.
#pragma once

#include "split/segment.h"
#include "split/text_view.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace concordel {

class CLangRules;

class CTextScanner {
 public:
  CTextScanner();
  CTextScanner(const CTextScanner&) = delete;
  CTextScanner& operator=(const CTextScanner&) = delete;

  // The rules consulted for stop characters and edge judgements; borrowed.
  // REQUIRES: rules is loaded before Run.
  void BindRules(CLangRules* rules) { rules_ = rules; }
  CLangRules* rules() const { return rules_; }

  // Sets the text (borrowed, NUL-terminated; bytes gives n = bytes / 2, and
  // the text ends at whichever of n and its first U+0000 comes first), goes
  // back to the start and keeps collect_candidates for Run.
  void Prepare(const char16_t* text, int bytes, bool collect_candidates);
  // The same for a text already bounded. With remember false, Run neither
  // keeps a copy of the text nor reuses the last scan: for a caller that
  // keeps its own copy and never scans the same text twice in a row.
  void Prepare(const TextView& text, bool collect_candidates, bool remember = true);

  // Scans the prepared text. Returns whether any token was recorded; false
  // for an empty text or one of spaces only. Scanning the same text as last
  // time keeps the previous tokens and candidates.
  bool Run();
  // The same scan for a caller that needs the candidates only (the sentence
  // splitter): the tokens are not stored. Tokens() then scans the text once
  // more to make them, so the prepared text must still be alive when they
  // are asked for.
  bool RunForCandidates();

  // The tokens of the last scan. After RunForCandidates the first call
  // makes them (logically const: the scan gives what Run would have).
  const TokenList& Tokens() const;
  // Candidate sentence ends in text order; duplicates are possible.
  const std::vector<int>& Candidates() const { return candidates_; }
  // With BracketsGathered, the positions of the text's opening and closing
  // symbols (GetSymbolType 1 or 2) in text order, gathered by the last scan
  // that collected candidates. They are gathered only when every such unit
  // is a class-3 unit, which the bracket step sees one by one.
  bool BracketsGathered() const { return gather_brackets_ && collect_; }
  const std::vector<int>& Brackets() const { return brackets_; }

  // Whether the units at a and b form a pair: an opening bracket and its
  // closing partner, or two ASCII quotes (or two apostrophes) that the last
  // scanned chunk paired as opening and closing.
  bool PairTest(int a, int b) const;

  // Word class of [first, last]: 1 at the first class-1 unit, 2 at the first
  // letter or digit (whichever comes first); otherwise the class of the last
  // unit examined (3, 4 or 0); -1 for an empty range. 1 and 2 are words.
  int WordClass(int first, int last) const;

  const TextView& text() const { return text_; }

  // The last unit of the last token the last scan recorded (0 when none).
  int last_token_end() const { return last_token_end_; }

 private:
  enum class State { kStart, kSpace, kWord, kSingle, kSymbol };

  // The units the plain-chunk skip passes over without asking (text_scanner.cpp).
  static constexpr int kCommonAscii = 4;
  static constexpr int kCommonWide = 3;
  struct CommonQuietUnits {
    uint8_t ascii[kCommonAscii] = {};
    char16_t wide[kCommonWide] = {};
  };

  bool Scan();
  bool ScanChunks();
  void MakeTokens();
  bool ScanChunk();  // false when no chunk is left
  bool RulesLeavePlainUnits() const;
  void PrepareUnitKinds();
  uint8_t FindUnitKind(char16_t ch) const;
  uint8_t UnitKind(char16_t ch);
  bool PassUnit(const char16_t* data, int p, int start, int n);
  int SkipPlainChunks(int pos);
  bool PlainChunk(int first, int last, State state);
  bool WordOrSymbolAt(int p) const;
  bool WordThenSymbol(int first, int last);
  bool AutomatonChunk(int pos, State state);
  void ResetChunk();
  void BracketStep(int p, bool at_end);
  int PairType(int p);
  int StoredQuoteType(int p) const;
  void JudgeChunk();
  void LayOutChunk();
  void RecordToken(int first, int last);
  void CollectLineFeed();

  const uint8_t* info_;  // the character table (char_class.h)
  bool ascii_words_;     // ASCII letters and digits may be taken eight at a time
  bool gather_brackets_;  // every opening and closing symbol is class 3
  bool plain_units_;      // the table lets SkipPlainChunks skip (PlainUnitsSkippable)
  // UnitKind's answers for the scan under way: the ASCII units, and a cache.
  struct KindSlot {
    char16_t unit = 0;
    uint8_t kind = 0;
  };
  static constexpr int kKindCacheSize = 64;
  uint8_t ascii_kinds_[128] = {};
  KindSlot kind_cache_[kKindCacheSize];
  CommonQuietUnits common_quiet_;
  CLangRules* rules_ = nullptr;
  TextView text_;
  std::u16string last_text_;
  bool scanned_ = false;
  bool last_collected_ = false;
  bool collect_ = false;
  bool remember_ = true;
  int pos_ = -1;

  // Whether RecordToken stores tokens; when not, only the facts the scan
  // itself needs are kept: whether there is any, and the last one's end.
  bool keep_tokens_ = true;
  // Whether ScanChunk may pass over plain chunks without visiting them: in
  // a scan that keeps no tokens, when the table and the rules allow it.
  bool skip_plain_ = false;
  bool tokens_pending_ = false;  // a candidates-only scan left them unmade
  bool has_tokens_ = false;
  int last_token_end_ = 0;
  TokenList tokens_;
  std::vector<int> candidates_;
  std::vector<int> brackets_;

  // Chunk state, reset by ResetChunk. A plain chunk (PlainChunk) leaves it
  // as the reset left it, so the reset is needed only after other chunks.
  bool chunk_dirty_ = true;
  State state_ = State::kStart;
  int start_ = 0;  // S
  int end_ = 0;    // E
  std::vector<std::pair<int, char16_t>> open_stack_;
  bool open_at_start_ = false;
  bool close_at_start_ = false;
  bool open_at_end_ = false;
  bool close_at_end_ = false;
  bool start_pair_closed_ = false;
  bool end_close_matched_ = false;
  int start_closer_ = -1;
  int end_opener_ = -1;
  int second_closer_ = -1;
  int stray_closer_ = -1;
  int context_code_ = 0;
  int front_result_ = 0;
  int rear_result_ = 0;
  bool suppress_rear_candidate_ = false;
  // Position -> 1 opening / 2 closing, sorted by position, for U+0022 and
  // U+0027; each with its parity (true: the next one opens).
  std::vector<std::pair<int, int>> quote_pairs_;
  std::vector<std::pair<int, int>> apostrophe_pairs_;
  bool quote_parity_ = true;
  bool apostrophe_parity_ = true;
};

}  // namespace concordel

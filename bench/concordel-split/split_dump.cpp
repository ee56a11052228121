// Prints a digest of everything the sentence splitter and its scanner give
// (segments, tokens, candidates) for the benchmark's prose and for random
// texts, per language of the shipped rules. Two builds that print the same
// lines split identically; used to check that a speed-up changes no result.
//
//   build/bench/concordel-split/concordel_split_dump [input dir] > digest.txt
#include "rules/regex_cache.h"
#include "split/sent_spliter.h"
#include "utf.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::u16string kRulesPath =
    kestrin::utf::Utf8ToUtf16String(KESTRIN_SOURCE_DIR "/concordel/data/word_info.cfg",
                                    kestrin::utf::Mode::kLenient);

std::u16string ReadUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return kestrin::utf::Utf8ToUtf16String(bytes.str(), kestrin::utf::Mode::kLenient);
}

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<uint8_t>(v >> (8 * i));
      h *= 1099511628211ull;
    }
  }
};

// Pieces of prose and punctuation that exercise the rules and brackets.
std::u16string RandomText(std::mt19937& rng, size_t pieces) {
  static const std::vector<std::u16string> kPieces = {
      u"Hello", u"world", u"Mr", u"Dr", u"e.g", u"i.e", u"etc", u"U.S", u"No", u"Fig", u"vs",
      u"z.B", u"usw", u"M", u"Mme", u"т.е", u"г", u"3.14", u"1.2.3", u"http://a.b/c", u"x@y.org",
      u"A", u"J", u"\u4e2d", u"\u6587", u"\u65e5\u672c", u"\u0905\u092c", u"\u0645\u0631",
      u".", u".", u".", u"!", u"?", u";", u":", u",", u"...", u"\u2026", u"\u3002", u"\uff01",
      u"\uff1f", u"\uff1b", u"\u0964", u"\u061f", u"\u037e", u"\u0589", u"\u1362", u"\u104b",
      u"\"", u"'", u"(", u")", u"[", u"]", u"{", u"}", u"\u300c", u"\u300d", u"\u300a", u"\u300b",
      u"\u201c", u"\u201d", u"\u2018", u"\u2019", u"\uff1a", u"-", u"--", u"\u2014", u" ", u" ",
      u" ", u"  ", u"\n", u"\n\n", u"\t", u"\r\n", u"\u3000", u"\uffff", u"42", u"\u00e9t\u00e9",
      u"\U0001F600", u"\u0e44\u0e17\u0e22", u"\u17d4", u"\u0e2f"};
  std::u16string text;
  std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
  for (size_t i = 0; i < pieces; ++i) text += kPieces[pick(rng)];
  return text;
}

// One call: a fresh cache and splitter, as an alignment call makes them.
void Dump(const char* name, const std::u16string& text, int lang_id) {
  concordel::CRegexCache cache;
  concordel::CSentSpliter spliter(&cache, lang_id, kRulesPath);
  concordel::SegmentList segments;
  const bool ok = spliter.Split(text.c_str(), static_cast<int>(text.size() * 2), segments);
  Digest seg, tok, cand;
  for (const auto& s : segments) {
    seg.Add(s.first);
    seg.Add(s.last);
  }
  size_t tokens = 0;
  if (const concordel::CTextScanner* scanner = spliter.Scanner(); scanner != nullptr && ok) {
    tokens = scanner->Tokens().size();
    for (const auto& t : scanner->Tokens()) {
      tok.Add(t.first);
      tok.Add(t.last);
    }
  }
  for (int p : spliter.Candidates()) cand.Add(p);
  std::printf("%s lang %d: ok %d segments %zu %016llx tokens %zu %016llx candidates %zu %016llx\n",
              name, lang_id, ok, segments.size(), static_cast<unsigned long long>(seg.h), tokens,
              static_cast<unsigned long long>(tok.h), spliter.Candidates().size(),
              static_cast<unsigned long long>(cand.h));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp/kestrin-bench/concordel-split";
  const std::u16string en = ReadUtf16(dir + "/en.txt");
  const std::u16string zh = ReadUtf16(dir + "/zh.txt");
  for (int lang = 0; lang <= 56; ++lang) {
    Dump("en", en, lang);
    Dump("zh", zh, lang);
  }
  std::mt19937 rng(12345);
  for (int i = 0; i < 3000; ++i) {
    const std::u16string text = RandomText(rng, 1 + i % 200);
    const std::string name = "random" + std::to_string(i);
    Dump(name.c_str(), text, i % 57);
  }
  return 0;
}

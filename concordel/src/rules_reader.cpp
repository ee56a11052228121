// Reading word_info.cfg into a CLangRules.
//
// The root array is walked from its last element to its first, so the
// element of the requested language is met before the parent elements that
// stand before it; a parent standing after its child is never loaded. The
// first element met for an id wins, i.e. the one nearest the end of the
// file. Every pattern is compiled through the call's cache while reading.
//
// The file is read on every load. When its bytes are those of an earlier
// successful load of the same language on this thread, the rules parsed then
// are taken instead of parsing again: the result depends on nothing but the
// bytes and the language, so it is the same. The call's cache then gets the
// same patterns and list ids as a fresh read would give it.
#include "config_path.h"
#include "lang_rules.h"
#include "utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// SSE2 is part of x86-64: RapidJSON then skips white space and copies
// strings 16 bytes at a time (its loads stay inside aligned 16-byte blocks,
// so the parse buffer is padded to whole blocks).
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace concordel {
namespace {

using rapidjson::Value;

// Error text keeps this many characters of the file from the error offset.
constexpr int kNearChars = 32;

// Reads a numeric member as an int; a value of another type is no id.
std::optional<int> ReadInt(const Value& value) {
  if (value.IsInt()) return value.GetInt();
  if (value.IsInt64()) return value.GetInt64() < 0 ? INT_MIN : INT_MAX;
  if (value.IsUint64()) return INT_MAX;
  if (value.IsDouble()) {
    const double d = value.GetDouble();
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(d);
  }
  return std::nullopt;
}

std::u16string ReadString(const Value& value) {
  return kestrin::utf::Utf8ToUtf16String(
      std::string_view(value.GetString(), value.GetStringLength()),
      kestrin::utf::Mode::kLenient);
}

const Value* Member(const Value& object, const char* name) {
  auto found = object.FindMember(name);
  return found == object.MemberEnd() ? nullptr : &found->value;
}

// Up to kNearChars UTF-8 characters of text from offset, for the error text.
std::string NearText(const char* text, size_t size, size_t offset) {
  if (offset > size) offset = size;
  size_t end = offset;
  int chars = 0;
  while (end < size && text[end] != '\0') {
    const bool lead = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    if (lead && chars++ == kNearChars) break;
    ++end;
  }
  return std::string(text + offset, end - offset);
}

// The whole file, zero-terminated. Returns 0 or the reader's code.
int ReadWholeFile(const std::string& path, std::unique_ptr<char[]>* data, size_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kRulesCannotOpen;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return kRulesCannotOpen;
  if (info.st_size == 0) return kRulesEmpty;
  const auto file_size = static_cast<unsigned long long>(info.st_size);
  if (file_size >= SIZE_MAX) return kRulesNoMemory;
  data->reset(new (std::nothrow) char[file_size + 1]);
  if (*data == nullptr) return kRulesNoMemory;
  size_t done = 0;
  while (done < file_size) {
    const ssize_t got = ::read(fd, data->get() + done, file_size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return kRulesCannotOpen;  // unreadable or shrunk meanwhile
    done += static_cast<size_t>(got);
  }
  (*data)[done] = '\0';
  *size = done;
  return kRulesRead;
}

// Appends one pattern element to the list its include flag chooses.
// Elements without a string "reg_exp" and a boolean flag are skipped.
void ReadPattern(const Value& element, SymbolRule& rule, CRegexCache& cache,
                 std::vector<std::wstring>& compiled) {
  if (!element.IsObject()) return;
  const Value* reg_exp = Member(element, "reg_exp");
  if (reg_exp == nullptr || !reg_exp->IsString()) return;
  PatternList* list = nullptr;
  const Value* rear = Member(element, "rear_include");
  const Value* front = Member(element, "front_include");
  if (rear != nullptr && rear->IsBool()) {
    list = rear->GetBool() ? &rule.rear_must_match : &rule.rear_must_not_match;
  } else if (front != nullptr && front->IsBool()) {
    list = front->GetBool() ? &rule.front_must_match : &rule.front_must_not_match;
  } else {
    return;
  }
  RulePattern pattern;
  pattern.reg_exp = WidenUnits(ReadString(*reg_exp));
  pattern.compiled = cache.Compile(pattern.reg_exp);  // throws on a bad pattern
  compiled.push_back(pattern.reg_exp);
  list->patterns.push_back(std::move(pattern));
}

void ReadSymbolRules(const Value& list, LangRuleEntry& entry, CRegexCache& cache,
                     std::vector<std::wstring>& compiled) {
  for (const Value& element : list.GetArray()) {
    if (!element.IsObject()) continue;
    const Value* symbol = Member(element, "symbol");
    if (symbol == nullptr || !symbol->IsString()) continue;
    const std::u16string symbol_text = ReadString(*symbol);
    if (symbol_text.empty()) continue;
    const Value* stop_char = Member(element, "stop_char");
    if (stop_char == nullptr) continue;
    const Value* patterns = Member(element, "symbol_rule");
    if (patterns == nullptr || !patterns->IsArray()) continue;

    SymbolRule rule;
    rule.stop_char = stop_char->IsTrue();
    rule.rear_must_match.id = cache.NextListId();
    rule.rear_must_not_match.id = cache.NextListId();
    rule.front_must_match.id = cache.NextListId();
    rule.front_must_not_match.id = cache.NextListId();
    for (const Value& pattern : patterns->GetArray()) ReadPattern(pattern, rule, cache, compiled);
    entry.rules.emplace(symbol_text[0], std::move(rule));  // the first rule wins
  }
}

// What a successful read of one file for one language produced.
struct ParsedRules {
  std::string bytes;
  int lang_id = 0;
  int parent_lang_id = -1;
  int list_ids = 0;                      // ids the read took, from 0
  std::vector<std::wstring> compiled;    // every pattern it compiled
  std::map<int, LangRuleEntry> entries;  // list ids from 0; no compiled forms
};

// The last few reads on this thread, newest first. Files larger than
// kMaxKeptBytes are parsed every time.
constexpr size_t kMaxKept = 8;
constexpr size_t kMaxKeptBytes = 1 << 20;

std::vector<std::unique_ptr<const ParsedRules>>& ThreadParsed() {
  thread_local std::vector<std::unique_ptr<const ParsedRules>> parsed;
  return parsed;
}

const ParsedRules* FindParsed(std::string_view bytes, int lang_id) {
  auto& parsed = ThreadParsed();
  for (size_t k = 0; k < parsed.size(); ++k) {
    if (parsed[k]->lang_id != lang_id || parsed[k]->bytes != bytes) continue;
    if (k != 0) std::rotate(parsed.begin(), parsed.begin() + k, parsed.begin() + k + 1);
    return parsed.front().get();
  }
  return nullptr;
}

void KeepParsed(std::unique_ptr<const ParsedRules> rules) {
  auto& parsed = ThreadParsed();
  if (parsed.size() >= kMaxKept) parsed.pop_back();
  parsed.insert(parsed.begin(), std::move(rules));
}

template <typename F>
void ForEachList(std::map<int, LangRuleEntry>& entries, F f) {
  for (auto& [id, entry] : entries) {
    for (auto& [symbol, rule] : entry.rules) {
      for (PatternList* list : {&rule.rear_must_match, &rule.rear_must_not_match,
                                &rule.front_must_match, &rule.front_must_not_match}) {
        f(*list);
      }
    }
  }
}

}  // namespace

int CLangRules::ReadFile() {
  loaded_ = false;
  error_code_ = 0;
  error_offset_ = 0;

  const std::u16string& path = use_global_path_ ? RulesFilePath() : rules_path_;
  std::unique_ptr<char[]> data;
  size_t size = 0;
  const int read = ReadWholeFile(kestrin::utf::Utf16ToUtf8String(path), &data, &size);
  if (read != kRulesRead) return read;

  const std::string_view bytes(data.get(), size);
  if (const ParsedRules* kept = FindParsed(bytes, lang_id_)) {
    const int first_id = cache_->ReserveListIds(kept->list_ids);
    for (const std::wstring& pattern : kept->compiled) cache_->Compile(pattern);
    entries_ = kept->entries;
    ForEachList(entries_, [&](PatternList& list) {
      list.id += first_id;
      for (RulePattern& pattern : list.patterns) pattern.compiled = cache_->Compile(pattern.reg_exp);
    });
    parent_lang_id_ = kept->parent_lang_id;
    loaded_ = true;
    return kRulesRead;
  }
  const int first_id = cache_->PeekListId();
  std::vector<std::wstring> compiled;

  // Parsed in place (strings are not copied) from a second buffer, so the
  // error text can quote the file as it is. Iterative parsing: deeply nested
  // input cannot exhaust the stack.
  constexpr size_t kBlock = 16;
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kBlock);
  const size_t padded = (size + 1 + kBlock - 1) / kBlock * kBlock;
  std::unique_ptr<char[]> work(new (std::nothrow) char[padded]);
  if (work == nullptr) return kRulesNoMemory;
  std::memcpy(work.get(), data.get(), size + 1);
  std::memset(work.get() + size + 1, 0, padded - size - 1);
  rapidjson::Document doc;
  doc.ParseInsitu<rapidjson::kParseIterativeFlag>(work.get());
  if (doc.HasParseError() || !doc.IsArray()) {
    if (doc.HasParseError()) {
      error_code_ = static_cast<int>(doc.GetParseError());
      error_offset_ = doc.GetErrorOffset();
      // The iterative parser calls a file that starts with "]", "}", "," or
      // ":" empty; the plain parser, whose codes the error text shows, says
      // the value is invalid.
      if (error_code_ == rapidjson::kParseErrorDocumentEmpty && error_offset_ < size &&
          data[error_offset_] != '\0') {
        error_code_ = rapidjson::kParseErrorValueInvalid;
      }
    }
    error_text_ = "Error: ErrorCode= " + std::to_string(error_code_) +
                  ", ErrorOffset= " + std::to_string(error_offset_) +
                  ", Near: " + NearText(data.get(), size, error_offset_);
    return kRulesBadJson;
  }

  const auto& root = doc.GetArray();
  for (rapidjson::SizeType k = root.Size(); k-- > 0;) {
    const Value& element = root[k];
    const Value* lang_member = element.IsObject() ? Member(element, "lang_id") : nullptr;
    if (lang_member == nullptr) return kRulesNoLangId;
    const std::optional<int> lang_id = ReadInt(*lang_member);
    if (!lang_id) continue;  // a non-numeric id names no language
    if (*lang_id == lang_id_) {
      if (const Value* parent = Member(element, "parent_lang_id")) {
        parent_lang_id_ = ReadInt(*parent).value_or(-1);
      }
    }
    const bool wanted =
        *lang_id == lang_id_ || (parent_lang_id_ != -1 && *lang_id == parent_lang_id_);
    if (!wanted) continue;

    const Value* list = Member(element, "symbol_rule_list");
    if (list == nullptr) return kRulesNoSymbolList;
    if (!list->IsArray()) return kRulesSymbolListNotArray;
    LangRuleEntry entry;
    entry.lang_id = *lang_id;
    entry.parent_lang_id = parent_lang_id_;
    ReadSymbolRules(*list, entry, *cache_, compiled);
    entries_.emplace(*lang_id, std::move(entry));  // keeps the one nearest the end
  }
  loaded_ = true;

  if (size <= kMaxKeptBytes) {
    try {
      KeepCopy(bytes, compiled, first_id);
    } catch (...) {
      // Out of memory: the next load parses again.
    }
  }
  return kRulesRead;
}

void CLangRules::KeepCopy(std::string_view bytes, std::vector<std::wstring>& compiled,
                          int first_id) const {
  auto kept = std::make_unique<ParsedRules>();
  kept->bytes.assign(bytes);
  kept->lang_id = lang_id_;
  kept->parent_lang_id = parent_lang_id_;
  kept->list_ids = cache_->PeekListId() - first_id;
  kept->compiled = std::move(compiled);
  kept->entries = entries_;
  ForEachList(kept->entries, [&](PatternList& list) {
    list.id -= first_id;
    for (RulePattern& pattern : list.patterns) pattern.compiled = nullptr;
  });
  KeepParsed(std::move(kept));
}

bool CLangRules::Load() {
  selected_ = nullptr;
  parent_ = nullptr;
  stop_chars_.reset();
  has_rule_.reset();
  entries_.clear();
  parent_lang_id_ = -1;
  error_text_.clear();
  try {
    read_result_ = ReadFile();
  } catch (const boost::xpressive::regex_error& e) {
    read_result_ = kRulesBadPattern;
    error_text_ = std::string("Error: reg_exp does not compile: ") + e.what();
  } catch (const std::bad_alloc&) {
    read_result_ = kRulesNoMemory;
  } catch (...) {
    read_result_ = kRulesNoMemory;
  }
  if (read_result_ != kRulesRead) {
    loaded_ = false;
    return false;
  }
  auto own = entries_.find(lang_id_);
  if (own == entries_.end()) {
    loaded_ = false;
    return false;
  }
  selected_ = &own->second;
  if (parent_lang_id_ != -1) {
    auto parent = entries_.find(parent_lang_id_);
    if (parent != entries_.end()) parent_ = &parent->second;
  }
  Summarise();
  return true;
}

}  // namespace concordel

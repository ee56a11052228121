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
// bytes, the language and the first list id, so it is the same. The call's
// cache then gets the same patterns and list ids as a fresh read would give
// it. Kept rules are immutable and shared by the loads that take them; a
// load whose first list id differs copies them with its own ids.
#include "rules/config_path.h"
#include "rules/lang_rules.h"
#include "regular_file.h"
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

// The read buffer of this thread, reused by every load; one that grew past
// kKeptBufferBytes is given back after the load.
constexpr size_t kKeptBufferBytes = 1 << 20;

struct ReadBuffer {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
};

ReadBuffer& ThreadBuffer() {
  thread_local ReadBuffer buffer;
  return buffer;
}

// The whole file, zero-terminated, in the thread's buffer. Returns 0 or the
// reader's code.
int ReadWholeFile(const std::string& path, const char** data, size_t* size) {
  const int fd = kestrin::OpenRegularFile(path.c_str());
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
  ReadBuffer& buffer = ThreadBuffer();
  if (buffer.capacity < file_size + 1) {
    buffer.data.reset();
    buffer.capacity = 0;
    buffer.data.reset(new (std::nothrow) char[file_size + 1]);
    if (buffer.data == nullptr) return kRulesNoMemory;
    buffer.capacity = file_size + 1;
  }
  char* out = buffer.data.get();
  size_t done = 0;
  while (done < file_size) {
    const ssize_t got = ::read(fd, out + done, file_size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return kRulesCannotOpen;  // unreadable or shrunk meanwhile
    done += static_cast<size_t>(got);
  }
  out[done] = '\0';
  *data = out;
  *size = done;
  return kRulesRead;
}

void ReleaseLargeBuffer() {
  ReadBuffer& buffer = ThreadBuffer();
  if (buffer.capacity > kKeptBufferBytes) {
    buffer.data.reset();
    buffer.capacity = 0;
  }
}

// Appends one pattern element to the list its include flag chooses.
// Elements without a string "reg_exp" and a boolean flag are skipped.
void ReadPattern(const Value& element, SymbolRule& rule, CRegexCache& cache,
                 std::vector<std::shared_ptr<const CompiledPattern>>& compiled) {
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
  compiled.push_back(cache.CompileShared(pattern.reg_exp));  // throws on a bad pattern
  pattern.compiled = compiled.back().get();
  list->patterns.push_back(std::move(pattern));
}

void ReadSymbolRules(const Value& list, LangRuleEntry& entry, CRegexCache& cache,
                     std::vector<std::shared_ptr<const CompiledPattern>>& compiled) {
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

}  // namespace

// What a successful read of one file for one language produced, with list
// ids counted from first_id. Immutable once kept.
struct SharedRules {
  std::shared_ptr<const std::string> bytes;
  int lang_id = 0;
  int parent_lang_id = -1;
  int first_id = 0;
  int list_ids = 0;  // ids the read took
  // Every pattern it compiled, in order; the entries point into these.
  std::vector<std::shared_ptr<const CompiledPattern>> compiled;
  std::map<int, LangRuleEntry> entries;
};

namespace {

// The last few reads on this thread, newest first. Files larger than
// kMaxKeptBytes are parsed every time.
constexpr size_t kMaxKept = 8;
constexpr size_t kMaxKeptBytes = 1 << 20;

std::vector<std::shared_ptr<const SharedRules>>& ThreadKept() {
  thread_local std::vector<std::shared_ptr<const SharedRules>> kept;
  return kept;
}

// A kept read of these bytes for this language: the one counted from
// first_id if there is one, else any.
std::shared_ptr<const SharedRules> FindKept(std::string_view bytes, int lang_id, int first_id) {
  auto& kept = ThreadKept();
  const std::string* equal = nullptr;  // bytes already compared equal
  size_t any = kept.size();
  for (size_t k = 0; k < kept.size(); ++k) {
    const SharedRules& rules = *kept[k];
    if (rules.lang_id != lang_id) continue;
    if (rules.bytes.get() != equal) {
      if (*rules.bytes != bytes) continue;
      equal = rules.bytes.get();
    }
    if (rules.first_id == first_id) {
      any = k;
      break;
    }
    if (any == kept.size()) any = k;
  }
  if (any == kept.size()) return nullptr;
  if (any != 0) std::rotate(kept.begin(), kept.begin() + any, kept.begin() + any + 1);
  return kept.front();
}

void Keep(std::shared_ptr<const SharedRules> rules) {
  auto& kept = ThreadKept();
  if (kept.size() >= kMaxKept) kept.pop_back();
  kept.insert(kept.begin(), std::move(rules));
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

void CLangRules::TakeKept(const std::shared_ptr<const SharedRules>& kept, int first_id) {
  cache_->ReserveListIds(kept->list_ids);
  parent_lang_id_ = kept->parent_lang_id;
  loaded_ = true;
  bool shared = kept->first_id == first_id;
  for (const auto& compiled : kept->compiled) {
    // A cache that already holds another expression for a text gets that
    // one, as a fresh read would: the rules then point to it.
    if (!cache_->Adopt(compiled)) shared = false;
  }
  if (shared) {
    shared_ = kept;
    entries_view_ = &kept->entries;
    return;
  }
  entries_ = kept->entries;
  ForEachList(entries_, [&](PatternList& list) {
    list.id += first_id - kept->first_id;
    for (RulePattern& pattern : list.patterns) pattern.compiled = cache_->Compile(pattern.reg_exp);
  });
  if (kept->first_id == first_id) return;
  // Kept again for loads counted from this id (a second language of a call).
  // Only a spare: out of memory here leaves the load as it is.
  try {
    auto variant = std::make_shared<SharedRules>();
    variant->bytes = kept->bytes;
    variant->lang_id = kept->lang_id;
    variant->parent_lang_id = kept->parent_lang_id;
    variant->first_id = first_id;
    variant->list_ids = kept->list_ids;
    variant->compiled = kept->compiled;
    variant->entries = kept->entries;
    ForEachList(variant->entries, [&](PatternList& list) { list.id += first_id - kept->first_id; });
    Keep(std::move(variant));
  } catch (const std::bad_alloc&) {
  }
}

int CLangRules::ReadFile() {
  loaded_ = false;
  error_code_ = 0;
  error_offset_ = 0;

  const std::u16string& path = use_global_path_ ? RulesFilePath() : rules_path_;
  const char* data = nullptr;
  size_t size = 0;
  // A large buffer is given back however the read ends.
  struct Release {
    ~Release() { ReleaseLargeBuffer(); }
  } release;
  const int read = ReadWholeFile(kestrin::utf::Utf16ToUtf8String(path), &data, &size);
  if (read != kRulesRead) return read;

  const std::string_view bytes(data, size);
  const int first_id = cache_->PeekListId();
  if (auto kept = FindKept(bytes, lang_id_, first_id)) {
    TakeKept(kept, first_id);
    return kRulesRead;
  }
  std::vector<std::shared_ptr<const CompiledPattern>> compiled;

  // Parsed in place (strings are not copied) from a second buffer, so the
  // error text can quote the file as it is. Iterative parsing: deeply nested
  // input cannot exhaust the stack.
  constexpr size_t kBlock = 16;
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kBlock);
  const size_t padded = (size + 1 + kBlock - 1) / kBlock * kBlock;
  std::unique_ptr<char[]> work(new (std::nothrow) char[padded]);
  if (work == nullptr) return kRulesNoMemory;
  std::memcpy(work.get(), data, size + 1);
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
                  ", Near: " + NearText(data, size, error_offset_);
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
      auto kept = std::make_shared<SharedRules>();
      kept->bytes = std::make_shared<const std::string>(bytes);
      kept->lang_id = lang_id_;
      kept->parent_lang_id = parent_lang_id_;
      kept->first_id = first_id;
      kept->list_ids = cache_->PeekListId() - first_id;
      kept->compiled = std::move(compiled);
      kept->entries = std::move(entries_);
      entries_.clear();
      shared_ = kept;
      entries_view_ = &kept->entries;
      Keep(std::move(kept));
    } catch (...) {
      // Out of memory: this load keeps its own rules, the next parses again.
    }
  }
  return kRulesRead;
}

bool CLangRules::Load() {
  selected_ = nullptr;
  parent_ = nullptr;
  stop_chars_.reset();
  has_rule_.reset();
  rules_in_slots_ = false;
  last_rule_ = nullptr;
  entries_.clear();
  shared_.reset();
  entries_view_ = &entries_;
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
  auto own = entries_view_->find(lang_id_);
  if (own == entries_view_->end()) {
    loaded_ = false;
    return false;
  }
  selected_ = &own->second;
  if (parent_lang_id_ != -1) {
    auto parent = entries_view_->find(parent_lang_id_);
    if (parent != entries_view_->end()) parent_ = &parent->second;
  }
  Summarise();
  return true;
}

}  // namespace concordel

#include "lang_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <new>
#include <vector>

#include <rapidjson/document.h>

#include "regular_file.h"
#include "utf.h"

namespace kestrin::vexilo {

namespace {

// An integer member; an absent member, or one of another type, counts as 0.
int64_t IntMember(const rapidjson::Value& object, const char* key) {
  auto it = object.FindMember(key);
  if (it == object.MemberEnd()) return 0;
  const rapidjson::Value& value = it->value;
  if (value.IsInt64()) return value.GetInt64();
  if (value.IsUint64()) return INT64_MAX;  // beyond every bound we clamp to
  return 0;
}

// The weight keeps the low 16 bits of any integer, also of one above
// INT64_MAX; a member of another type counts as 0.
uint16_t WeightMember(const rapidjson::Value& object) {
  auto it = object.FindMember("weight");
  if (it == object.MemberEnd()) return 0;
  const rapidjson::Value& value = it->value;
  if (value.IsInt64()) return static_cast<uint16_t>(value.GetInt64());
  if (value.IsUint64()) return static_cast<uint16_t>(value.GetUint64());
  return 0;
}

// Fills a fresh table. Besides the table it keeps, per language, one bit per
// code unit that the language already holds: the duplicate check costs one
// bit, and a range the language already covers is passed over 64 units at
// a time, so a hostile file of many wide ranges still loads quickly.
class TableBuilder {
 public:
  static constexpr int kWords = kCodeUnits / 64;

  bool Allocate() {
    table_.reset(new (std::nothrow) uint16_t[std::size_t{kCodeUnits} * kLangSlots]());
    held_.reset(new (std::nothrow) uint64_t[std::size_t{kLangSlots} * kWords]());
    fill_.reset(new (std::nothrow) uint8_t[kCodeUnits]());
    return table_ && held_ && fill_;
  }

  // REQUIRES: 1 <= lang_id <= 63 and 0 <= first <= last <= 65535.
  void Add(int lang_id, int first, int last) {
    uint64_t* held = held_.get() + std::size_t(lang_id) * kWords;
    for (int w = first / 64; w <= last / 64; ++w) {
      const int lo = std::max(first, w * 64) - w * 64;
      const int hi = std::min(last, w * 64 + 63) - w * 64;
      const uint64_t range = (~uint64_t{0} >> (63 - hi)) & (~uint64_t{0} << lo);
      uint64_t missing = range & ~held[w];
      while (missing != 0) {
        const int k = w * 64 + std::countr_zero(missing);
        missing &= missing - 1;
        if (fill_[k] == kLangSlots) continue;  // a full row takes nothing more
        table_[std::size_t(k) * kLangSlots + fill_[k]] = static_cast<uint16_t>(lang_id);
        ++fill_[k];
        held[w] |= uint64_t{1} << (k - w * 64);
      }
    }
  }

  std::unique_ptr<uint16_t[]> Release() { return std::move(table_); }

 private:
  std::unique_ptr<uint16_t[]> table_;
  std::unique_ptr<uint64_t[]> held_;
  std::unique_ptr<uint8_t[]> fill_;
};

}  // namespace

void LangData::SetConfigDir(std::u16string_view dir) {
  std::u16string path(dir);
  path += u"/lang_info.cfg";
  path_.swap(path);  // the old path stays if building the new one throws
}

int LangData::Load() {
  if (path_.empty()) return kOpenFailed;
  const std::string path = utf::Utf16ToUtf8String(path_);
  if (path.empty()) return kOpenFailed;

  const int fd = OpenRegularFile(path.c_str());
  if (fd < 0) return kOpenFailed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kOpenFailed;
  }
  if (st.st_size == 0) {
    ::close(fd);
    return kFileEmpty;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) {
    ::close(fd);
    return kReadBufferAllocFailed;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a file that shrank, or a read error: parse what we have
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return LoadFromJson(std::string_view(buffer.get(), got));
}

int LangData::LoadFromJson(std::string_view json) {
  if (json.empty()) return kFileEmpty;

  rapidjson::Document doc;
  // Iterative parsing: deep nesting in a hostile file cannot exhaust the stack.
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsArray()) return kNotJsonArray;

  TableBuilder builder;
  if (!builder.Allocate()) return kTableAllocFailed;

  std::array<uint16_t, kLangSlots> weights = weights_;
  for (const rapidjson::Value& entry : doc.GetArray()) {
    if (!entry.IsObject()) continue;
    const int64_t lang_id = IntMember(entry, "lang_id");
    // Ids beyond the weight table would index past it; such entries are
    // skipped whole.
    if (lang_id < 0 || lang_id >= kLangSlots) continue;
    weights[lang_id] = WeightMember(entry);

    auto letter = entry.FindMember("letter");
    if (letter != entry.MemberEnd() && letter->value.IsString()) {
      // Descriptive only: the ranges say which characters count.
      (void)utf::Utf8ToUtf16String(
          std::string_view(letter->value.GetString(), letter->value.GetStringLength()),
          utf::Mode::kLenient);
    }

    // Ranges reaching outside the 65,536 rows are clamped to them.
    const int64_t first = std::max<int64_t>(IntMember(entry, "start"), 0);
    const int64_t last = std::min<int64_t>(IntMember(entry, "end"), kCodeUnits - 1);
    // Id 0 ends a row, so it is never stored.
    if (lang_id == 0 || first > last) continue;
    builder.Add(static_cast<int>(lang_id), static_cast<int>(first), static_cast<int>(last));
  }

  table_ = builder.Release();
  weights_ = weights;
  return kLoaded;
}

bool LangData::Contains(int32_t lang_id, char16_t ch) const {
  if (!table_) return false;
  const uint16_t* row = Row(ch);
  for (int slot = 0; slot < kLangSlots && row[slot] != 0; ++slot) {
    if (row[slot] == lang_id) return true;
  }
  return false;
}

LangData& GlobalLangData() {
  static LangData data;
  return data;
}

}  // namespace kestrin::vexilo

#include "lang_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <vector>

#include <rapidjson/document.h>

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

// Fills a fresh table row by row. A bit set per (row, language) makes the
// duplicate check and the append O(1), so a file of many wide ranges loads in
// time linear in the code points it names.
class TableBuilder {
 public:
  bool Allocate() {
    table_.reset(new (std::nothrow) uint16_t[std::size_t{kCodeUnits} * kLangSlots]());
    members_.reset(new (std::nothrow) uint64_t[kCodeUnits]());
    fill_.reset(new (std::nothrow) uint8_t[kCodeUnits]());
    return table_ && members_ && fill_;
  }

  // REQUIRES: 1 <= lang_id <= 63 and 0 <= first <= last <= 65535.
  void Add(int lang_id, int first, int last) {
    const uint64_t bit = uint64_t{1} << lang_id;
    for (int k = first; k <= last; ++k) {
      if ((members_[k] & bit) != 0 || fill_[k] == kLangSlots) continue;
      table_[std::size_t(k) * kLangSlots + fill_[k]] = static_cast<uint16_t>(lang_id);
      ++fill_[k];
      members_[k] |= bit;
    }
  }

  std::unique_ptr<uint16_t[]> Release() { return std::move(table_); }

 private:
  std::unique_ptr<uint16_t[]> table_;
  std::unique_ptr<uint64_t[]> members_;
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

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    weights[lang_id] = static_cast<uint16_t>(IntMember(entry, "weight"));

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

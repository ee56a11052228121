// Each call parses the whole file: cfg.dat files are a few lines, and the
// siblings change them between our calls.
#include "ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace kestrin::platform {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& aText) {
  std::size_t b = 0, e = aText.size();
  while (b < e && IsBlank(aText[b])) ++b;
  while (e > b && IsBlank(aText[e - 1])) --e;
  return aText.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The file as lines (without line ends) plus how it was written.
struct Lines {
  std::vector<std::string> Items;
  bool Bom = false;
  bool Crlf = false;
  bool Exists = false;
};

Lines Load(const std::string& aFileName) {
  Lines lines;
  std::ifstream in(aFileName, std::ios::binary);
  if (!in) return lines;
  lines.Exists = true;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  if (all.compare(0, 3, kBom) == 0) {
    lines.Bom = true;
    pos = 3;
  }
  bool first = true;
  while (pos < all.size()) {
    std::size_t end = all.find('\n', pos);
    std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      if (first) lines.Crlf = true;
    }
    first = false;
    lines.Items.push_back(std::move(line));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

// "[name]" gives name.
std::optional<std::string> SectionName(const std::string& aLine) {
  std::string t = Trim(aLine);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  auto close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

bool IsComment(const std::string& aTrimmed) { return !aTrimmed.empty() && aTrimmed[0] == ';'; }

// "key=value" gives the trimmed key and value.
bool KeyValue(const std::string& aLine, std::string* aKey, std::string* aValue) {
  std::string t = Trim(aLine);
  if (t.empty() || IsComment(t)) return false;
  auto eq = t.find('=');
  if (eq == std::string::npos) return false;
  *aKey = Trim(t.substr(0, eq));
  if (aValue) *aValue = Trim(t.substr(eq + 1));
  return !aKey->empty();
}

// Index range [begin, end) of a section's body; begin is the header's index
// (npos when the section is missing).
struct Range {
  std::size_t Header = std::string::npos;
  std::size_t End = 0;
};

Range FindSection(const Lines& aLines, const std::string& aSection) {
  Range r;
  for (std::size_t i = 0; i < aLines.Items.size(); ++i) {
    auto name = SectionName(aLines.Items[i]);
    if (!name) continue;
    if (r.Header != std::string::npos) {
      r.End = i;
      return r;
    }
    if (SameText(*name, aSection)) r.Header = i;
  }
  r.End = aLines.Items.size();
  return r;
}

std::optional<std::size_t> FindKey(const Lines& aLines, const Range& aRange, const std::string& aKey,
                                   std::string* aValue) {
  if (aRange.Header == std::string::npos) return std::nullopt;
  for (std::size_t i = aRange.Header + 1; i < aRange.End; ++i) {
    std::string key;
    if (KeyValue(aLines.Items[i], &key, aValue) && SameText(key, aKey)) return i;
  }
  return std::nullopt;
}

bool Save(const std::string& aFileName, const Lines& aLines) {
  std::string data;
  if (aLines.Bom) data += kBom;
  const char* eol = aLines.Crlf ? "\r\n" : "\n";
  for (const auto& line : aLines.Items) {
    data += line;
    data += eol;
  }
  // Write a sibling file, then rename it over the old one: a reader sees the
  // old or the new file, never a half-written one.
  std::string tmpl = aFileName + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  const char* p = data.data();
  std::size_t left = data.size();
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(name.data(), aFileName.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

std::string OneLine(std::string aValue) {
  for (char& c : aValue)
    if (c == '\n' || c == '\r') c = ' ';
  return aValue;
}

std::optional<long long> ParseInteger(const std::string& aText) {
  if (aText.empty()) return std::nullopt;
  const char* s = aText.c_str();
  int base = 10;
  bool neg = false;
  if (*s == '-' || *s == '+') {
    neg = *s == '-';
    ++s;
  }
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  } else if (s[0] == '$') {
    base = 16;
    s += 1;
  }
  if (!*s) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s, &end, base);
  if (errno != 0 || *end != '\0' || *s == '-' || *s == '+' || *s == ' ') return std::nullopt;
  return neg ? -v : v;
}

}  // namespace

IniFile::IniFile(std::string aFileName) : FFileName(std::move(aFileName)) {}

std::string IniFile::ReadString(const std::string& aSection, const std::string& aKey,
                                const std::string& aDefault) const {
  Lines lines = Load(FFileName);
  std::string value;
  if (FindKey(lines, FindSection(lines, aSection), aKey, &value)) return value;
  return aDefault;
}

int IniFile::ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const {
  if (!ValueExists(aSection, aKey)) return aDefault;
  auto v = ParseInteger(ReadString(aSection, aKey, ""));
  if (!v || *v < INT_MIN || *v > static_cast<long long>(UINT_MAX)) return aDefault;
  return static_cast<int>(*v);
}

bool IniFile::ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const {
  if (!ValueExists(aSection, aKey)) return aDefault;
  auto v = ParseInteger(ReadString(aSection, aKey, ""));
  if (!v) return aDefault;
  return *v != 0;
}

bool IniFile::SectionExists(const std::string& aSection) const {
  Lines lines = Load(FFileName);
  return FindSection(lines, aSection).Header != std::string::npos;
}

bool IniFile::ValueExists(const std::string& aSection, const std::string& aKey) const {
  Lines lines = Load(FFileName);
  return FindKey(lines, FindSection(lines, aSection), aKey, nullptr).has_value();
}

std::vector<std::string> IniFile::ReadSection(const std::string& aSection) const {
  Lines lines = Load(FFileName);
  Range r = FindSection(lines, aSection);
  std::vector<std::string> keys;
  if (r.Header == std::string::npos) return keys;
  for (std::size_t i = r.Header + 1; i < r.End; ++i) {
    std::string key;
    if (KeyValue(lines.Items[i], &key, nullptr)) keys.push_back(key);
  }
  return keys;
}

bool IniFile::WriteString(const std::string& aSection, const std::string& aKey,
                          const std::string& aValue) {
  if (Trim(aSection).empty() || Trim(aKey).empty()) return false;
  Lines lines = Load(FFileName);
  std::string line = Trim(aKey) + "=" + OneLine(aValue);
  Range r = FindSection(lines, aSection);
  if (r.Header == std::string::npos) {
    if (!lines.Items.empty() && !Trim(lines.Items.back()).empty()) lines.Items.emplace_back();
    lines.Items.push_back("[" + Trim(aSection) + "]");
    lines.Items.push_back(line);
  } else if (auto at = FindKey(lines, r, aKey, nullptr)) {
    lines.Items[*at] = line;
  } else {
    // After the section's last non-blank line.
    std::size_t pos = r.End;
    while (pos > r.Header + 1 && Trim(lines.Items[pos - 1]).empty()) --pos;
    lines.Items.insert(lines.Items.begin() + static_cast<std::ptrdiff_t>(pos), line);
  }
  return Save(FFileName, lines);
}

bool IniFile::WriteInteger(const std::string& aSection, const std::string& aKey, int aValue) {
  return WriteString(aSection, aKey, std::to_string(aValue));
}

bool IniFile::WriteBool(const std::string& aSection, const std::string& aKey, bool aValue) {
  return WriteString(aSection, aKey, aValue ? "1" : "0");
}

bool IniFile::DeleteKey(const std::string& aSection, const std::string& aKey) {
  Lines lines = Load(FFileName);
  auto at = FindKey(lines, FindSection(lines, aSection), aKey, nullptr);
  if (!at) return true;
  lines.Items.erase(lines.Items.begin() + static_cast<std::ptrdiff_t>(*at));
  return Save(FFileName, lines);
}

bool IniFile::EraseSection(const std::string& aSection) {
  Lines lines = Load(FFileName);
  Range r = FindSection(lines, aSection);
  if (r.Header == std::string::npos) return true;
  lines.Items.erase(lines.Items.begin() + static_cast<std::ptrdiff_t>(r.Header),
                    lines.Items.begin() + static_cast<std::ptrdiff_t>(r.End));
  return Save(FFileName, lines);
}

}  // namespace kestrin::platform

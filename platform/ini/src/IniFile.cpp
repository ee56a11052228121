// Each call parses the whole file: cfg.dat files are a few lines, and the
// siblings change them between our calls. A write loads, changes and
// replaces the file while it holds the lock file beside it: without it, two
// programs writing at once would each rename their own copy over the file
// and the later one would drop the other's key. A lock that cannot be had
// costs that protection for one write, never the write: before the lock
// existed these writes worked, and the replacement is atomic either way.
#include "ini/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "rtl/ProgramEnd.h"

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
  // False when something is there that cannot be read (a folder, a read
  // error): writing over it would lose what it holds.
  bool Readable = true;
};

// The bytes of a regular file; nothing for a missing one.
bool ReadAll(const std::string& aFileName, std::string* aBytes) {
  int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buffer[4096];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    aBytes->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) aBytes->clear();
  return ok;
}

Lines Load(const std::string& aFileName) {
  Lines lines;
  std::string all;
  lines.Readable = ReadAll(aFileName, &all);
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

Range FindSection(const std::vector<std::string>& aLines, const std::string& aSection) {
  Range r;
  for (std::size_t i = 0; i < aLines.size(); ++i) {
    auto name = SectionName(aLines[i]);
    if (!name) continue;
    if (r.Header != std::string::npos) {
      r.End = i;
      return r;
    }
    if (SameText(*name, aSection)) r.Header = i;
  }
  r.End = aLines.size();
  return r;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& aLines, const Range& aRange,
                                   const std::string& aKey, std::string* aValue) {
  if (aRange.Header == std::string::npos) return std::nullopt;
  for (std::size_t i = aRange.Header + 1; i < aRange.End; ++i) {
    std::string key;
    if (KeyValue(aLines[i], &key, aValue) && SameText(key, aKey)) return i;
  }
  return std::nullopt;
}

std::mutex gWriteFailureLock;
std::function<bool(const std::string&)> gWriteFailure;

bool WriteFailsForTesting(const std::string& aFileName) {
  std::lock_guard lock(gWriteFailureLock);
  return gWriteFailure && gWriteFailure(aFileName);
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
  ok = ok && !WriteFailsForTesting(aFileName);
  if (ok) ok = ::rename(name.data(), aFileName.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

std::mutex gFlockLock;
std::function<int(int, int)> gFlock;

int Flock(int aFd, int aOperation) {
  std::function<int(int, int)> flock;
  {
    std::lock_guard lock(gFlockLock);
    flock = gFlock;
  }
  return flock ? flock(aFd, aOperation) : ::flock(aFd, aOperation);
}

std::atomic<IniFile::TWarningHandler> gWarningHandler{nullptr};

void Warn(const std::string& aText) {
  if (IniFile::TWarningHandler handler = gWarningHandler.load()) {
    handler(aText);
    return;
  }
  std::fprintf(stderr, "%s\n", aText.c_str());
}

// flock on aFileName + kLockSuffix while it lives (closing the descriptor
// lets it go). flock, not fcntl: its lock belongs to the open file, so two
// threads of one process exclude each other too. The lock keeps the
// programs of the family from undoing each other's writes; it must not
// become a reason for a write to fail, so whatever keeps it from being had
// leaves Held() false and a reason, and the write goes ahead without it.
class WriteLock {
 public:
  explicit WriteLock(const std::string& aFileName) {
    const std::string path = aFileName + IniFile::kLockSuffix;
    // O_NONBLOCK: a FIFO in the lock file's place must not hold the open up.
    FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    // Another user's lock file (left by a program run once as root), or a
    // read-only one: flock takes a read-only descriptor just as well.
    if (FFd < 0) FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (FFd < 0) {
      FWhy = path + " cannot be opened: " + std::strerror(errno);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IniFile::kLockWaitMs);
    // Polled, so that a program that never lets go costs a bounded wait.
    while (Flock(FFd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK) {
        // ENOLCK (a network file system without a lock service),
        // EOPNOTSUPP, ENOSYS, or anything else: this file system does not
        // lock.
        FWhy = path + " does not lock: " + std::strerror(error);
      } else if (ProgramEnding()) {
        FWhy = path + " still held by another program as this one ends";
      } else if (std::chrono::steady_clock::now() >= deadline) {
        FWhy = path + " still held by another program after " + std::to_string(IniFile::kLockWaitMs) + " ms";
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      ::close(std::exchange(FFd, -1));
      return;
    }
    FHeld = true;
  }
  ~WriteLock() {
    if (FFd >= 0) ::close(FFd);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return FHeld; }
  // Why it is not held.
  const std::string& Why() const { return FWhy; }

 private:
  int FFd = -1;
  bool FHeld = false;
  std::string FWhy;
};

// The write under way, locked when the lock could be had; otherwise the
// one warning line that says it goes ahead without.
class TWrite {
 public:
  explicit TWrite(const std::string& aFileName) : FLock(aFileName) {
    if (!FLock.Held()) Warn("writing " + aFileName + " without its lock: " + FLock.Why());
  }

 private:
  WriteLock FLock;
};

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

// aKey = aValue in aLines, in place when the key exists, else at the end of
// the section (made at the end of the file when missing).
void SetValue(Lines& aLines, const std::string& aSection, const std::string& aKey, const std::string& aValue) {
  std::vector<std::string>& items = aLines.Items;
  std::string line = Trim(aKey) + "=" + OneLine(aValue);
  Range r = FindSection(items, aSection);
  if (r.Header == std::string::npos) {
    if (!items.empty() && !Trim(items.back()).empty()) items.emplace_back();
    items.push_back("[" + Trim(aSection) + "]");
    items.push_back(line);
  } else if (auto at = FindKey(items, r, aKey, nullptr)) {
    items[*at] = line;
  } else {
    // After the section's last non-blank line.
    std::size_t pos = r.End;
    while (pos > r.Header + 1 && Trim(items[pos - 1]).empty()) --pos;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), line);
  }
}

}  // namespace

// ---- snapshot ----

std::string IniSnapshot::ReadString(const std::string& aSection, const std::string& aKey,
                                    const std::string& aDefault) const {
  std::string value;
  if (FindKey(FLines, FindSection(FLines, aSection), aKey, &value)) return value;
  return aDefault;
}

int IniSnapshot::ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const {
  std::string text;
  if (!FindKey(FLines, FindSection(FLines, aSection), aKey, &text)) return aDefault;
  auto v = ParseInteger(text);
  if (!v || *v < INT_MIN || *v > static_cast<long long>(UINT_MAX)) return aDefault;
  return static_cast<int>(*v);
}

bool IniSnapshot::ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const {
  std::string text;
  if (!FindKey(FLines, FindSection(FLines, aSection), aKey, &text)) return aDefault;
  auto v = ParseInteger(text);
  if (!v) return aDefault;
  return *v != 0;
}

bool IniSnapshot::SectionExists(const std::string& aSection) const {
  return FindSection(FLines, aSection).Header != std::string::npos;
}

bool IniSnapshot::ValueExists(const std::string& aSection, const std::string& aKey) const {
  return FindKey(FLines, FindSection(FLines, aSection), aKey, nullptr).has_value();
}

std::vector<std::string> IniSnapshot::ReadSection(const std::string& aSection) const {
  Range r = FindSection(FLines, aSection);
  std::vector<std::string> keys;
  if (r.Header == std::string::npos) return keys;
  for (std::size_t i = r.Header + 1; i < r.End; ++i) {
    std::string key;
    if (KeyValue(FLines[i], &key, nullptr)) keys.push_back(key);
  }
  return keys;
}

// ---- file ----

IniFile::IniFile(std::string aFileName) : FFileName(std::move(aFileName)) {}

IniSnapshot IniFile::Snapshot() const {
  IniSnapshot snapshot;
  snapshot.FLines = Load(FFileName).Items;
  return snapshot;
}

std::string IniFile::ReadString(const std::string& aSection, const std::string& aKey,
                                const std::string& aDefault) const {
  return Snapshot().ReadString(aSection, aKey, aDefault);
}

int IniFile::ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const {
  return Snapshot().ReadInteger(aSection, aKey, aDefault);
}

bool IniFile::ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const {
  return Snapshot().ReadBool(aSection, aKey, aDefault);
}

bool IniFile::SectionExists(const std::string& aSection) const { return Snapshot().SectionExists(aSection); }

bool IniFile::ValueExists(const std::string& aSection, const std::string& aKey) const {
  return Snapshot().ValueExists(aSection, aKey);
}

std::vector<std::string> IniFile::ReadSection(const std::string& aSection) const {
  return Snapshot().ReadSection(aSection);
}

bool IniFile::WriteString(const std::string& aSection, const std::string& aKey,
                          const std::string& aValue) {
  return WriteStrings(aSection, {{aKey, aValue}});
}

bool IniFile::WriteStrings(const std::string& aSection,
                           const std::vector<std::pair<std::string, std::string>>& aValues) {
  if (Trim(aSection).empty()) return false;
  for (const auto& [key, value] : aValues)
    if (Trim(key).empty()) return false;
  TWrite write(FFileName);
  Lines lines = Load(FFileName);
  if (!lines.Readable) return false;
  for (const auto& [key, value] : aValues) SetValue(lines, aSection, key, value);
  return Save(FFileName, lines);
}

bool IniFile::WriteInteger(const std::string& aSection, const std::string& aKey, int aValue) {
  return WriteString(aSection, aKey, std::to_string(aValue));
}

bool IniFile::WriteBool(const std::string& aSection, const std::string& aKey, bool aValue) {
  return WriteString(aSection, aKey, aValue ? "1" : "0");
}

bool IniFile::DeleteKey(const std::string& aSection, const std::string& aKey) {
  TWrite write(FFileName);
  Lines lines = Load(FFileName);
  if (!lines.Readable) return false;
  auto at = FindKey(lines.Items, FindSection(lines.Items, aSection), aKey, nullptr);
  if (!at) return true;
  lines.Items.erase(lines.Items.begin() + static_cast<std::ptrdiff_t>(*at));
  return Save(FFileName, lines);
}

bool IniFile::EraseSection(const std::string& aSection) {
  TWrite write(FFileName);
  Lines lines = Load(FFileName);
  if (!lines.Readable) return false;
  Range r = FindSection(lines.Items, aSection);
  if (r.Header == std::string::npos) return true;
  lines.Items.erase(lines.Items.begin() + static_cast<std::ptrdiff_t>(r.Header),
                    lines.Items.begin() + static_cast<std::ptrdiff_t>(r.End));
  return Save(FFileName, lines);
}

void IniFile::SetWriteFailureForTesting(std::function<bool(const std::string& aFileName)> aFails) {
  std::lock_guard lock(gWriteFailureLock);
  gWriteFailure = std::move(aFails);
}

void IniFile::SetWarningHandler(TWarningHandler aHandler) { gWarningHandler = aHandler; }

void IniFile::SetFlockForTesting(std::function<int(int aFd, int aOperation)> aFlock) {
  std::lock_guard lock(gFlockLock);
  gFlock = std::move(aFlock);
}

}  // namespace kestrin::platform

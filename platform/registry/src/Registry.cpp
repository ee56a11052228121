/*
 * Provides a read-only registry over an INI file found along XDG_CONFIG_DIRS. Key paths are
 * normalized into backslash-separated parts with no empty parts. A key is found through IniFile
 * when it is an exact section, or through a raw scan of section headers when it only has keys
 * below it. MachineRegistry holds only the file name and the path of the open key. Each KeyExists
 * or ReadString call reopens the file, and OpenKeyReadOnly keeps the old key when the target does
 * not exist.
 */
#include "registry/Registry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "ini/IniFile.h"

namespace kestrin::platform {

namespace {

constexpr const char kHiveFile[] = "kestrin/registry.ini";

// Folds ASCII letters only, so any byte outside A-Z, including multibyte text, must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& aText, const std::string& aPrefix) {
  if (aText.size() < aPrefix.size()) return false;
  for (std::size_t i = 0; i < aPrefix.size(); ++i)
    if (Lower(aText[i]) != Lower(aPrefix[i])) return false;
  return true;
}

// "\a\\b\" -> "a\b": no empty parts, no leading or trailing separator.
std::string NormalizeKey(const std::string& aPath) {
  std::string out;
  std::size_t i = 0;
  while (i < aPath.size()) {
    while (i < aPath.size() && aPath[i] == '\\') ++i;
    std::size_t end = aPath.find('\\', i);
    if (end == std::string::npos) end = aPath.size();
    if (end > i) {
      if (!out.empty()) out += '\\';
      out.append(aPath, i, end - i);
    }
    i = end;
  }
  return out;
}

// The section names of an INI file, as its headers spell them.
std::vector<std::string> SectionNames(const std::string& aFileName) {
  std::vector<std::string> names;
  std::ifstream in(aFileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Spaces, tabs and a CR may come before '['. Blank lines, comment lines and value lines are
    // skipped here.
    std::size_t b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos || line[b] != '[') continue;
    std::size_t e = line.find(']', b);
    // A line that has a '[' but no closing ']' is not treated as a header.
    if (e == std::string::npos) continue;
    std::string name = line.substr(b + 1, e - b - 1);
    std::size_t nb = name.find_first_not_of(" \t");
    std::size_t ne = name.find_last_not_of(" \t");
    // Spaces and tabs around the name are trimmed, and a name that is all blanks becomes empty.
    names.push_back(nb == std::string::npos ? std::string() : name.substr(nb, ne - nb + 1));
  }
  return names;
}

bool IsRegularFile(const std::string& aPath) {
  struct stat st {};
  return ::stat(aPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string MachineRegistryFile() {
  const char* env = std::getenv("XDG_CONFIG_DIRS");
  std::string dirs = env && *env ? env : "/etc/xdg";
  std::size_t pos = 0;
  // The <= lets the last entry be handled when the list does not end in a colon. Empty entries,
  // from "::" or a trailing colon, are skipped.
  while (pos <= dirs.size()) {
    std::size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(pos, end - pos);
    pos = end + 1;
    // Relative entries are ignored, as the base-directory rules ask.
    if (dir.empty() || dir.front() != '/') continue;
    if (dir.back() != '/') dir += '/';
    // Only a regular file counts, so a directory with the hive's name is passed over.
    if (IsRegularFile(dir + kHiveFile)) return dir + kHiveFile;
  }
  return {};
}

MachineRegistry::MachineRegistry() : FFileName(MachineRegistryFile()) {}

MachineRegistry::MachineRegistry(std::string aFileName) : FFileName(std::move(aFileName)) {}

bool MachineRegistry::KeyExists(const std::string& aPath) const {
  std::string key = NormalizeKey(aPath);
  // The root exists even when there is no hive file at all.
  if (key.empty()) return true;  // the root
  if (FFileName.empty()) return false;
  IniFile ini(FFileName);
  if (ini.SectionExists(key)) return true;
  // A key that only has keys below it.
  for (const std::string& section : SectionNames(FFileName))
    if (StartsWithNoCase(NormalizeKey(section), key + '\\')) return true;
  return false;
}

bool MachineRegistry::OpenKeyReadOnly(const std::string& aKey) {
  // A leading backslash starts from the root; otherwise the key is appended to the open one. When
  // the open key is the root, normalizing drops the extra separator.
  std::string path = !aKey.empty() && aKey.front() == '\\' ? NormalizeKey(aKey)
                                                           : NormalizeKey(FCurrentKey + '\\' + aKey);
  if (!KeyExists(path)) return false;
  FCurrentKey = path;
  return true;
}

std::optional<std::string> MachineRegistry::ReadString(const std::string& aName) const {
  // The root holds no values, so the file is not opened for an empty key.
  if (FFileName.empty() || FCurrentKey.empty()) return std::nullopt;
  IniFile ini(FFileName);
  // ValueExists is checked first, so a value that is present but empty yields "" rather than
  // nothing.
  if (!ini.ValueExists(FCurrentKey, aName)) return std::nullopt;
  return ini.ReadString(FCurrentKey, aName, std::string());
}

}  // namespace kestrin::platform

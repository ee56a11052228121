// INI files with Windows profile semantics, used for both cfg.dat files
// (shared with the sibling programs):
//  - section and key names are compared without regard to ASCII case;
//  - keys and values are trimmed of blanks; the first of duplicate keys wins;
//  - every read looks at the file as it is now (another program may have
//    changed it); a missing file reads as empty;
//  - a write changes only its own line and keeps every other line (comments,
//    unknown lines, order) as it was; a new key goes to the end of its
//    section, a new section to the end of the file;
//  - the file is created on first write (its folder must exist) and replaced
//    atomically (a new file renamed over the old), with mode 0600.
// A UTF-8 byte-order mark is skipped on reading and kept on writing; line
// ends (LF or CRLF) follow the file's first line.
#pragma once

#include <string>
#include <vector>

namespace kestrin::platform {

class IniFile {
 public:
  explicit IniFile(std::string aFileName);

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& aSection, const std::string& aKey,
                         const std::string& aDefault) const;
  // The value as a decimal (or "0x" hexadecimal) 32-bit integer; aDefault
  // when it is missing or not a number.
  int ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const;
  // "0" is false, any other number true; aDefault when missing or not a number.
  bool ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const;
  bool SectionExists(const std::string& aSection) const;
  bool ValueExists(const std::string& aSection, const std::string& aKey) const;
  // The key names of a section, in file order.
  std::vector<std::string> ReadSection(const std::string& aSection) const;

  // Each returns false (file unchanged) when the file cannot be written.
  // Line breaks in a value are replaced by spaces so the value stays one line.
  bool WriteString(const std::string& aSection, const std::string& aKey, const std::string& aValue);
  bool WriteInteger(const std::string& aSection, const std::string& aKey, int aValue);
  bool WriteBool(const std::string& aSection, const std::string& aKey, bool aValue);
  bool DeleteKey(const std::string& aSection, const std::string& aKey);
  bool EraseSection(const std::string& aSection);

 private:
  std::string FFileName;
};

}  // namespace kestrin::platform

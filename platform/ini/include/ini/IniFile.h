// INI files with Windows profile semantics, used for both cfg.dat files
// (shared with the sibling programs):
//  - section and key names are compared without regard to ASCII case;
//  - keys and values are trimmed of blanks; the first of duplicate keys wins;
//  - every read looks at the file as it is now (another program may have
//    changed it); a missing file reads as empty, and so does one that cannot
//    be read (a folder in its place), which no write then replaces;
//  - a write changes only its own line and keeps every other line (comments,
//    unknown lines, order) as it was; a new key goes to the end of its
//    section, a new section to the end of the file;
//  - the file is created on first write (its folder must exist) and replaced
//    atomically (a new file renamed over the old), with mode 0600;
//  - every write is a read-modify-write of the whole file done under an
//    advisory lock (flock, exclusive) on the file beside it named
//    FileName() + kLockSuffix, so two programs that both take it never lose
//    each other's keys; reads take no lock: a file only ever replaced by
//    rename is always whole, old or new;
//  - the lock is never a reason for a write to fail: a lock file this user
//    may not write is locked through a read-only descriptor; one that
//    cannot be opened at all, a file system without flock, a lock another
//    program still holds after kLockWaitMs, or the program's end beginning
//    during the wait (rtl/ProgramEnd.h): the write goes ahead without the
//    lock (still one atomic replacement) and one warning goes to the
//    warning handler.
// A UTF-8 byte-order mark is skipped on reading and kept on writing; line
// ends (LF or CRLF) follow the file's first line.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::platform {

// The file as one read found it: every question asked of a snapshot is
// answered from that same moment, whatever a writer does meanwhile. The
// questions and answers are IniFile's own (below).
class IniSnapshot {
 public:
  std::string ReadString(const std::string& aSection, const std::string& aKey,
                         const std::string& aDefault) const;
  int ReadInteger(const std::string& aSection, const std::string& aKey, int aDefault) const;
  bool ReadBool(const std::string& aSection, const std::string& aKey, bool aDefault) const;
  bool SectionExists(const std::string& aSection) const;
  bool ValueExists(const std::string& aSection, const std::string& aKey) const;
  std::vector<std::string> ReadSection(const std::string& aSection) const;

 private:
  friend class IniFile;
  std::vector<std::string> FLines;
};

class IniFile {
 public:
  // The lock file beside the INI file.
  static constexpr const char* kLockSuffix = ".lock";
  // How long a write waits for another program's lock before it goes
  // ahead without it.
  static constexpr int kLockWaitMs = 2000;

  explicit IniFile(std::string aFileName);

  const std::string& FileName() const { return FFileName; }

  // One read of the whole file.
  IniSnapshot Snapshot() const;

  // Each Read* below reads the file once.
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

  // Each returns false (file unchanged) when the file cannot be written: its
  // folder missing or not writable, the file a folder or unreadable, the
  // disk refusing the new file. The lock alone never makes one fail.
  // Line breaks in a value are replaced by spaces so the value stays one line.
  bool WriteString(const std::string& aSection, const std::string& aKey, const std::string& aValue);
  // Several keys of one section, set in the order given, in one replacement
  // of the file: a reader sees all of them or none.
  bool WriteStrings(const std::string& aSection,
                    const std::vector<std::pair<std::string, std::string>>& aValues);
  bool WriteInteger(const std::string& aSection, const std::string& aKey, int aValue);
  bool WriteBool(const std::string& aSection, const std::string& aKey, bool aValue);
  bool DeleteKey(const std::string& aSection, const std::string& aKey);
  bool EraseSection(const std::string& aSection);

  // Called with the file name before each replacement of a file; true makes
  // that write fail as if the disk had refused it (file unchanged). Null
  // turns it off.
  static void SetWriteFailureForTesting(std::function<bool(const std::string& aFileName)> aFails);

  // Where the warnings of writes that went ahead without the lock go, one
  // line each (the program's log); null: standard error. Called on the
  // writing thread.
  using TWarningHandler = void (*)(const std::string& aText);
  static void SetWarningHandler(TWarningHandler aHandler);

  // Called in place of flock(2) on the lock file (a file system that does
  // not lock, say: return -1 with errno ENOLCK). Null: flock itself.
  static void SetFlockForTesting(std::function<int(int aFd, int aOperation)> aFlock);

 private:
  std::string FFileName;
};

}  // namespace kestrin::platform

// Read-only access to machine-wide settings that an installer leaves for
// other programs, in place of the HKEY_LOCAL_MACHINE registry hive.
//
// The hive is one INI file, "kestrin/registry.ini", in the first folder of
// $XDG_CONFIG_DIRS (default /etc/xdg) that holds one; an installer writes
// it, the user's programs only read it. Each section is a full key path
// below the hive root with "\" between the parts, each entry a string value
// of that key. Key paths and value names are compared without regard to
// ASCII case. The format is in docs/machine_registry.md.
//
// A key exists when a section names it or any key below it. The file is
// read anew on every call, so a change by an installer is seen at once.
#pragma once

#include <optional>
#include <string>

namespace kestrin::platform {

// The hive file in use, or empty when no folder of $XDG_CONFIG_DIRS holds one.
std::string MachineRegistryFile();

class MachineRegistry {
 public:
  // Over the file MachineRegistryFile() names now.
  MachineRegistry();
  // Over aFileName (tests).
  explicit MachineRegistry(std::string aFileName);

  const std::string& FileName() const { return FFileName; }

  // Opens aKey below the key open now (the root when none is); a key that
  // begins with "\" is taken from the root. False, with the open key kept,
  // when the key does not exist.
  bool OpenKeyReadOnly(const std::string& aKey);
  // Back to the root.
  void CloseKey() { FCurrentKey.clear(); }
  // The path of the open key, "" for the root.
  const std::string& CurrentPath() const { return FCurrentKey; }

  bool KeyExists(const std::string& aPath) const;
  // The string value aName of the open key; nothing when there is none (or
  // no key is open: the root holds no values).
  std::optional<std::string> ReadString(const std::string& aName) const;

 private:
  std::string FFileName;
  std::string FCurrentKey;
};

}  // namespace kestrin::platform

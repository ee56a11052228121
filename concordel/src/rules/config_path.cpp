/*
 * Keeps the configuration directory and the rules path built from it in one function-local static,
 * and replaces both together on each SetConfigDirectory call.
 */
#include "rules/config_path.h"

namespace concordel {
namespace {

struct ConfigPaths {
  std::u16string directory;
  std::u16string rules_file;
};

ConfigPaths& Paths() {
  static ConfigPaths paths;
  return paths;
}

}  // namespace

void SetConfigDirectory(std::u16string dir) {
  ConfigPaths& paths = Paths();
  // The rules path is built from dir before dir is moved away.
  std::u16string rules = dir;
  rules += kPathSeparator;
  rules += kRulesFileName;
  paths.directory = std::move(dir);
  paths.rules_file = std::move(rules);
}

const std::u16string& ConfigDirectory() { return Paths().directory; }
const std::u16string& RulesFilePath() { return Paths().rules_file; }

}  // namespace concordel

// Process-wide configuration directory and rules file path.
//
// Written by the exported SetConcordelConfigPath, read by every CLangRules
// (the rules path) and by LoadDictionary (the directory). Not guarded: the
// library's callers must not change it while an alignment runs.
#pragma once

#include <string>

namespace concordel {

// The rules file inside a configuration directory.
inline constexpr char16_t kRulesFileName[] = u"word_info.cfg";

// Separator put between the directory and kRulesFileName. Linux paths take
// "/"; it is added even when the directory already ends with one ("a//b"
// opens the same file as "a/b").
inline constexpr char16_t kPathSeparator = u'/';

// Copies dir and sets the rules path to dir + "/" + "word_info.cfg".
void SetConfigDirectory(std::u16string dir);

// Empty until SetConfigDirectory is called.
const std::u16string& ConfigDirectory();
const std::u16string& RulesFilePath();

}  // namespace concordel

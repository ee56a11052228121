// uUtils.Guid: new GUIDs in the text form the client sends and keys by.
#pragma once

#include <string>

// A new random GUID in registry form without its braces: 36 characters,
// upper-case hexadecimal with hyphens. Raises "无法生成 GUID" when the
// system cannot supply random bytes.
std::string NewGuidStr();

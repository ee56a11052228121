// Helpers for the store tests: the shared scratch directory and file helpers
// under the names these tests use.
#pragma once

#include <string>

#include "kestrin_test.h"

namespace double_array_trie::test {

// A fresh directory, removed with everything in it.
using ScratchDir = kestrin::test::TempDir;

using kestrin::test::CapturedStdout;

inline void write_file(const std::string& path, const std::string& bytes) {
  kestrin::test::WriteFile(path, bytes);
}

inline std::string read_file(const std::string& path) { return kestrin::test::ReadFile(path); }

}  // namespace double_array_trie::test

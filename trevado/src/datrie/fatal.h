// Fatal errors of the trie: one line on standard error, then exit code 1.
#pragma once

namespace datrie::detail {

// Prints "datrie: <file> [<line>]: <message>" (the message ends with its own
// line feed) on standard error and ends the process with exit code 1.
[[noreturn]] void fatal(const char* file, int line, const char* message);

}  // namespace datrie::detail

#define DATRIE_FATAL(message) ::datrie::detail::fatal(__FILE_NAME__, __LINE__, message)

// Errors of the trie, reported as one line on standard error.
#pragma once

#include <new>

namespace datrie {

// Thrown when the trie cannot get the memory it needs; the trie is left as
// it was before the call that needed it.
struct allocation_failure : std::bad_alloc {
  const char* what() const noexcept override { return "datrie: memory allocation failed"; }
};

}  // namespace datrie

namespace datrie::detail {

// Prints "datrie: <file> [<line>]: <message>" (the message ends with its own
// line feed) on standard error and ends the process with exit code 1. Kept
// for broken preconditions only: running out of memory is alloc_failed().
[[noreturn]] void fatal(const char* file, int line, const char* message);

// Prints the same line and returns.
void report(const char* file, int line, const char* message);

// Prints the same line and throws allocation_failure: a library must not end
// the process that calls it.
[[noreturn]] void alloc_failed(const char* file, int line, const char* message);

}  // namespace datrie::detail

#define DATRIE_FATAL(message) ::datrie::detail::fatal(__FILE_NAME__, __LINE__, message)
#define DATRIE_REPORT(message) ::datrie::detail::report(__FILE_NAME__, __LINE__, message)
#define DATRIE_ALLOC_FAILED(message) ::datrie::detail::alloc_failed(__FILE_NAME__, __LINE__, message)

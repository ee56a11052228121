// Memory-mapped files: the dictionary store's only path to binary files.
//
// A whole file is mapped read-only for loading (node arrays, extra-information
// tables), or a file of an exact size is created and mapped read-write for
// saving a node array. Callers copy between the mapping and their own arrays
// and call close_mapping() at once; no mapping outlives the call that made it.
//
// Errors are thrown as standard exceptions and callers catch std::exception:
//   std::invalid_argument "file not exit!"             open_for_read, no file
//   std::invalid_argument "file name or size is wrong" open_for_write
//   std::runtime_error    open_for_read of something that is not a regular
//                         file (a FIFO, a device: never opened for mapping),
//                         the mapping library's message (e.g. empty file), or
//                         open_for_write could not reserve the file's blocks
//                         (e.g. "No space left on device")
// A failed open releases whatever it acquired, so close_mapping() after it is
// harmless. A mapping object is not shared between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace boost::interprocess {
class file_mapping;
class mapped_region;
}  // namespace boost::interprocess

namespace memmap {

// Creates fileName, or truncates an existing one, and makes it exactly size
// bytes long (all zero) by writing one zero byte at offset size - 1.
// REQUIRES: size > 0. Prints one of
//   "Error opening file: %s for writing\n", "seek to end failed!\n",
//   "Error writing last byte of the file\n"
// on standard output and returns false on failure.
bool create_sized_file(const std::string& fileName, std::size_t size);

class mapping {
 public:
  mapping();
  ~mapping();  // close_mapping()
  mapping(const mapping&) = delete;
  mapping& operator=(const mapping&) = delete;

  // Maps the whole existing file read-only: {address of the first byte, length}.
  // The bytes stay valid until close_mapping(). Any mapping held before is
  // released first.
  std::pair<const char*, std::size_t> open_for_read(const std::string& fileName);

  // create_sized_file(fileName, length), then reserves the file's blocks (a
  // full disk is reported here, not by a SIGBUS on the first write into the
  // view), maps the whole file read-write and returns its address (length
  // bytes, all zero).
  char* open_for_write(const std::string& fileName, std::size_t length);

  // Writes the pages of a read-write view to the file and waits for the
  // device (msync). Throws std::runtime_error when that fails; does nothing
  // without a view.
  void flush();

  // Unmaps the view and closes the mapping; does nothing for what is absent.
  void close_mapping();

 private:
  std::unique_ptr<boost::interprocess::file_mapping> file_;
  std::unique_ptr<boost::interprocess::mapped_region> region_;
};

}  // namespace memmap

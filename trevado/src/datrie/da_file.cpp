// Node array files: 8 bytes per node (base, check), little-endian, no header.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

#include "datrie/alloc.h"
#include "datrie/da.h"
#include "datrie/node_check.h"
#include "memmap/memmap.h"

namespace datrie {

namespace {

constexpr std::size_t block_bytes = 256 * sizeof(node);
constexpr std::size_t max_file_nodes = 0x7FFFFF00u;

// Copies n nodes between the file's byte order and the host's.
void copy_nodes(void* dst, const void* src, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, n * sizeof(node));
  } else {
    const auto* s = static_cast<const uint32_t*>(src);
    auto* d = static_cast<uint32_t*>(dst);
    for (std::size_t i = 0; i < 2 * n; ++i) d[i] = __builtin_bswap32(s[i]);
  }
}

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a completed rename durable; a failure here loses nothing.
void sync_directory(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int da::open(const char* fn) {
  memmap::mapping map;
  const char* data = nullptr;
  std::size_t length = 0;
  try {
    std::tie(data, length) = map.open_for_read(fn);
  } catch (const std::exception& e) {
    std::printf("error:%s\n", e.what());
    return -1;
  }
  if (length == 0) return -1;
  if (length % block_bytes != 0 || length / sizeof(node) > max_file_nodes) {
    std::printf("error:%s is not a node array (size %zu)\n", fn, length);
    return -1;
  }
  const std::size_t n = length / sizeof(node);
  auto* fresh = static_cast<node*>(std::malloc(length));
  if (fresh == nullptr) DATRIE_FATAL("memory allocation failed\n");
  copy_nodes(fresh, data, n);
  map.close_mapping();
  // Checked on the copy, so a file changed meanwhile cannot slip through.
  if (const char* why = detail::check_node_array(fresh, n)) {
    std::free(fresh);
    std::printf("error:%s is not a valid node array (%s)\n", fn, why);
    return -1;
  }
  clear();
  array_ = fresh;
  size_ = n;
  return 0;
}

int da::save(const char* fn) const {
  const std::string target(fn);
  const std::string temp = target + ".tmp-" + std::to_string(::getpid());
  try {
    memmap::mapping map;
    char* out = map.open_for_write(temp, size_ * sizeof(node));
    copy_nodes(out, array_, size_);
    map.flush();
    map.close_mapping();
    if (::rename(temp.c_str(), target.c_str()) != 0)
      throw std::runtime_error(std::string("cannot replace ") + target + ": " + std::strerror(errno));
  } catch (const std::exception& e) {
    ::unlink(temp.c_str());
    std::printf("error:%s\n", e.what());
    return -1;
  }
  sync_directory(target);
  return 0;
}

}  // namespace datrie

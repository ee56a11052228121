// Node array files: 8 bytes per node (base, check), little-endian, no header.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
constexpr std::size_t copy_piece_nodes = std::size_t{1} << 17;  // 1 MiB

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
  // Pages of the copy are taken only as the copy reaches them.
  auto* fresh = static_cast<node*>(std::malloc(length));
  if (fresh == nullptr) {
    DATRIE_REPORT("memory allocation failed\n");
    return -1;
  }
  detail::advise_huge_pages(fresh, length);
  // Copied a piece at a time, each piece checked node by node before the
  // next one is read, so a file of zeros or a sparse file is refused after
  // its first piece instead of after the whole copy.
  const char* why = nullptr;
  for (std::size_t first = 0; first < n && why == nullptr; first += copy_piece_nodes) {
    const std::size_t count = std::min(copy_piece_nodes, n - first);
    copy_nodes(fresh + first, data + first * sizeof(node), count);
    why = detail::check_nodes_alone(fresh, n, first, first + count);
  }
  map.close_mapping();
  // Checked whole on the copy, so a file changed meanwhile cannot slip through.
  if (why == nullptr) {
    try {
      why = detail::check_node_array(fresh, n);
    } catch (const std::bad_alloc&) {
      std::free(fresh);
      DATRIE_REPORT("memory allocation failed\n");
      return -1;
    }
  }
  if (why != nullptr) {
    std::free(fresh);
    std::printf("error:%s is not a valid node array (%s)\n", fn, why);
    return -1;
  }
  clear();
  array_ = fresh;
  size_ = n;
  return 0;
}

int da::write_file(const char* fn) const {
  try {
    memmap::mapping map;
    char* out = map.open_for_write(fn, size_ * sizeof(node));
    copy_nodes(out, array_, size_);
    map.flush();
    map.close_mapping();
    // msync writes the pages; the size fallocate set is metadata it need
    // not write, so the file is synced as well.
    const int fd = ::open(fn, O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) throw std::runtime_error(std::string("cannot sync ") + fn + ": " + std::strerror(errno));
  } catch (const std::exception& e) {
    ::unlink(fn);
    std::printf("error:%s\n", e.what());
    return -1;
  }
  return 0;
}

int da::save(const char* fn) const {
  const std::string target(fn);
  const std::string temp = target + ".tmp-" + std::to_string(::getpid());
  if (write_file(temp.c_str()) != 0) return -1;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::printf("error:cannot replace %s: %s\n", fn, std::strerror(errno));
    ::unlink(temp.c_str());
    return -1;
  }
  sync_directory(target);
  return 0;
}

}  // namespace datrie

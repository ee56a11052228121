#include "memmap/memmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include "regular_file.h"

namespace bip = boost::interprocess;

namespace memmap {

bool create_sized_file(const std::string& fileName, std::size_t size) {
  int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::printf("Error opening file: %s for writing\n", fileName.c_str());
    return false;
  }
  // size - 1 wraps for size 0 and the seek fails, as it should.
  if (size == 0 || ::lseek(fd, static_cast<off_t>(size - 1), SEEK_SET) < 0) {
    ::close(fd);
    std::printf("seek to end failed!\n");
    return false;
  }
  const char zero = 0;
  if (::write(fd, &zero, 1) != 1) {
    ::close(fd);
    std::printf("Error writing last byte of the file\n");
    return false;
  }
  ::close(fd);
  return true;
}

namespace {

// A sparse file on a full disk would fail only when a page of the mapping is
// first written, with SIGBUS. Reserving the blocks up front turns that into
// an ordinary error here.
void reserve_blocks(const std::string& fileName, std::size_t length) {
  int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  ::close(fd);
  if (rc != 0) throw std::runtime_error(std::strerror(rc));
}

}  // namespace

mapping::mapping() = default;

mapping::~mapping() { close_mapping(); }

std::pair<const char*, std::size_t> mapping::open_for_read(const std::string& fileName) {
  close_mapping();
  if (::access(fileName.c_str(), F_OK) != 0) throw std::invalid_argument("file not exit!");
  // The mapping library opens by name and would wait forever for the writer
  // of a FIFO: only a regular file goes on.
  const int fd = kestrin::OpenRegularFile(fileName.c_str());
  if (fd < 0) throw std::runtime_error(fileName + ": " + std::strerror(errno));
  ::close(fd);
  try {
    file_ = std::make_unique<bip::file_mapping>(fileName.c_str(), bip::read_only);
    region_ = std::make_unique<bip::mapped_region>(*file_, bip::read_only);
  } catch (const bip::interprocess_exception& e) {
    close_mapping();
    throw std::runtime_error(e.what());
  }
  return {static_cast<const char*>(region_->get_address()), region_->get_size()};
}

char* mapping::open_for_write(const std::string& fileName, std::size_t length) {
  close_mapping();
  if (!create_sized_file(fileName, length)) throw std::invalid_argument("file name or size is wrong");
  reserve_blocks(fileName, length);
  try {
    file_ = std::make_unique<bip::file_mapping>(fileName.c_str(), bip::read_write);
    region_ = std::make_unique<bip::mapped_region>(*file_, bip::read_write);
  } catch (const bip::interprocess_exception& e) {
    close_mapping();
    throw std::runtime_error(e.what());
  }
  return static_cast<char*>(region_->get_address());
}

void mapping::flush() {
  if (region_ && !region_->flush(0, 0, /*async=*/false))
    throw std::runtime_error("flushing the mapped file failed");
}

void mapping::close_mapping() {
  region_.reset();
  file_.reset();
}

}  // namespace memmap

/*
 * Takes a non-blocking exclusive flock on a per-name file in the runtime folder and records the
 * outcome. The descriptor stays open only when the lock was acquired, so the destructor's close
 * releases it. KeepForProcessLife forgets the descriptor so the lock lasts until the process ends.
 */
#include "instance/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paths/Paths.h"

namespace kestrin::platform {

SingleInstanceLock::SingleInstanceLock(const std::string& aName, const std::string& aRuntimeFolder) {
  std::string folder = aRuntimeFolder.empty() ? PrivateRuntimeFolder(&FError) : aRuntimeFolder;
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  std::string name = aName;
  for (char& c : name)
    if (c == '/') c = '_';
  FPath = folder + name + ".lock";
  FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) {
    FError = FPath + ": " + std::strerror(errno);
    return;
  }
  int rc;
  // Only an interrupting signal causes a retry; EWOULDBLOCK means another open description of the
  // file holds the lock.
  do {
    rc = ::flock(FFd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    FResult = Result::Acquired;
  } else if (errno == EWOULDBLOCK) {
    FResult = Result::AlreadyHeld;
  } else {
    FError = FPath + ": " + std::strerror(errno);
  }
  if (FResult != Result::Acquired) {
    ::close(FFd);
    FFd = -1;
  }
}

SingleInstanceLock::~SingleInstanceLock() {
  if (FFd >= 0) ::close(FFd);
}

void SingleInstanceLock::KeepForProcessLife() { FFd = -1; }

}  // namespace kestrin::platform

// The single-instance lock: an exclusive flock on a file named after the
// lock's name in the private per-user runtime folder. The lock lives as long
// as the process holds the file open (or until the object is destroyed); the
// kernel drops it when the process ends, however it ends.
#pragma once

#include <string>

namespace kestrin::platform {

class SingleInstanceLock {
 public:
  enum class Result {
    Acquired,       // this process holds the lock: the first instance
    AlreadyHeld,    // another process of this user holds it
    Failed,         // no runtime folder, or the file cannot be opened or locked
  };

  // Tries the lock named aName without waiting. aRuntimeFolder empty: the
  // private runtime folder (Paths.h).
  explicit SingleInstanceLock(const std::string& aName, const std::string& aRuntimeFolder = "");
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  Result GetResult() const { return FResult; }
  // Why the lock failed (Failed only).
  const std::string& Error() const { return FError; }
  // The lock file ("<folder><name>.lock"; "/" in the name becomes "_").
  const std::string& FilePath() const { return FPath; }

  // Keeps the lock until the process ends, even after this object is gone.
  void KeepForProcessLife();

 private:
  Result FResult = Result::Failed;
  std::string FError;
  std::string FPath;
  int FFd = -1;
};

}  // namespace kestrin::platform

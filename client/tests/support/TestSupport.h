// Helpers shared by the client tests: a Qt application for GUI and event
// loop tests, temporary folders, child processes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrin_test.h"
#include "kestrin_test_qt.h"

namespace testsupport {

// The process's one QApplication (offscreen), made on first use.
void EnsureQtApp();

// Runs the Qt event loop until aDone() or aMs milliseconds have passed.
using kestrin::test::RunEventsUntil;

// The shared temporary directory, under the name the client tests use.
class TempDir : public kestrin::test::TempDir {
 public:
  TempDir() : kestrin::test::TempDir("client_test") {}
  const std::string& Path() const { return str(); }
};

using kestrin::test::ReadFile;
using kestrin::test::ScopedEnv;
using kestrin::test::WriteFile;

// A child process with extra environment variables and its standard output
// and error in files. Killed when the object goes, if still running.
class ChildProcess {
 public:
  ChildProcess(const std::string& aProgram, const std::vector<std::string>& aArgs,
               const std::map<std::string, std::string>& aEnv, const std::string& aStdout,
               const std::string& aStderr);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return FPid > 0; }
  // Waits up to aMs for the exit; true with *aExitCode (-signal when killed).
  // While waiting the Qt event loop runs when aPumpEvents is set.
  bool Wait(int aMs, int* aExitCode, bool aPumpEvents = false);
  void Signal(int aSignal);

 private:
  pid_t FPid = -1;
  bool FDone = false;
};

// The built program Start (from the test's environment).
std::string StartProgram();
// The leak suppressions file for child processes under AddressSanitizer.
std::string LeakSuppressionsFile();

}  // namespace testsupport

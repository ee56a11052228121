// Captures the error lines of the log while it lives (logging to files in a
// temporary folder), and turns logging off again afterwards.
#pragma once

#include <mutex>
#include <string>

#include "TestSupport.h"
#include "log/LogSink.h"
#include "uLog.h"

namespace testsupport {

class ErrorLog {
 public:
  ErrorLog() {
    uLogDetail::Apply({ltmFile, lolError}, FDir.Path());
    kestrin::platform::LogSink::Default().SetCaptureForTesting([this](const std::string& aLine) {
      std::lock_guard lock(FMutex);
      FText += aLine;
    });
  }
  ~ErrorLog() {
    kestrin::platform::LogSink::Default().SetCaptureForTesting(nullptr);
    uLogDetail::Apply({ltmNull, lolDebug}, FDir.Path());
  }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  std::string Text() {
    std::lock_guard lock(FMutex);
    return FText;
  }

 private:
  TempDir FDir;
  std::mutex FMutex;
  std::string FText;
};

}  // namespace testsupport

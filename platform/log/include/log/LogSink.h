// The process-wide log sink: whole text lines from any thread, to a log file
// (with a size limit, continued in a new file named by the current time) and
// to a live viewer (standard error). The folder of log files is kept within
// a bound, oldest files removed first.
//
// Line format (UTF-8, one message per line, fields separated by a tab):
//   <local time yyyy-mm-dd hh:nn:ss.zzz> TAB <thread name> TAB <type> TAB <text>
// Line breaks inside a text are written as "\n" / "\r". Text inside an open
// method bracket is indented by two spaces per level on that thread.
// All members are thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"

namespace kestrin::platform {

// Message types. The numbers of the first four are the logger's own.
enum class LogType : int {
  Info = 0,
  Warning = 1,
  Error = 2,
  Debug = 25,
  EnterMethod = 1000,
  ExitMethod = 1001,
  Separator = 1002,
  ResetSeparator = 1003,
};

std::string_view LogTypeName(LogType aType);

struct LogFileOptions {
  std::string Folder;          // must exist
  std::string FileName;        // first file's name inside Folder
  // No file grows beyond this (0: no limit); a longer line is cut to fit,
  // with a note of its full length.
  std::uint64_t MaxSizeKB = 10240;
  // Whenever a file is opened, the oldest ".csl" files of Folder are removed
  // until those left take no more than this (0: no bound). The open file is
  // never removed.
  std::uint64_t MaxFolderKB = 102400;
  bool Active = false;
};

class LogSink {
 public:
  static LogSink& Default();

  LogSink();
  ~LogSink();
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // A disabled sink drops every message.
  void SetEnabled(bool aEnabled);
  bool Enabled() const;
  // Switch both destinations off (closes the file).
  void ClearDestinations();
  void SetFileDestination(const LogFileOptions& aOptions);
  // The live viewer: lines written to aFd (standard error by default).
  void SetViewerActive(bool aActive, int aFd = 2);
  // The file being written, empty when none is open.
  std::string CurrentFilePath() const;

  // The calling thread's name in later lines (thread-local).
  static void SetCurrentThreadName(std::string aName);
  static std::string CurrentThreadName();

  void Send(LogType aType, std::string_view aText);
  // "<name> = <value>".
  void SendNameValue(LogType aType, std::string_view aName, std::string_view aValue);
  void SendDateTime(LogType aType, std::string_view aName, TDateTime aValue);
  // Brackets: "Enter"/"Exit" lines; lines between them are indented.
  void EnterMethod(std::string_view aName);
  void ExitMethod(std::string_view aName);
  void AddSeparator();
  void AddResetSeparator();

  // Every line written also goes to aCapture while set (tests).
  void SetCaptureForTesting(std::function<void(const std::string&)> aCapture);

 private:
  void Write(LogType aType, std::string_view aText);
  struct State;
  std::unique_ptr<State> FState;
};

}  // namespace kestrin::platform

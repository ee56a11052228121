// TLog: the client's logging facade over the platform log sink.
//
// Four levels with one process-wide threshold, and an output mode (off, file,
// live viewer on standard error, both) read once at start from the program's
// cfg.dat [Log] and the command line switches LogToMode / LogOutLevel (the
// command line wins; an unrecognised value keeps the previous one). With the
// mode off nothing is written at any level.
//
// Every operation may be called from any thread; each message is written as
// one whole line. A disabled level costs one comparison: formatting happens
// only for enabled levels, and D / I let callers skip whole diagnostic blocks.
// Never pass a password (plain or encoded) or an account token to the log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/Types.h"

using kestrin::platform::TDateTime;
using kestrin::platform::TVarRec;
using kestrin::platform::Format;
using kestrin::platform::TProc;

enum TLogOutLevel : std::uint8_t { lolError = 0, lolWorn = 1, lolInfo = 2, lolDebug = 3 };
enum TLogToMode : std::uint8_t { ltmNull = 0, ltmFile = 1, ltmView = 2, ltmFileAndView = 3 };

// A scope bracket: made by TLog::MEnterExit, closes itself when the last
// reference goes (on the thread that drops it).
class ILogMethodEnterExit {
 public:
  virtual ~ILogMethodEnterExit() = default;
  // Text appended to the exit line after "  |  ".
  virtual void SetExitTag(const std::string& aTag) = 0;
};
using ILogMethodEnterExitPtr = std::shared_ptr<ILogMethodEnterExit>;

class TLog {
 public:
  TLog() = delete;

  static bool Enabled(TLogOutLevel aLevel);

  // Sends aMsg with the level's message type.
  static void O(TLogOutLevel aLevel, const std::string& aMsg);
  // Formats aArgs into aMsgFmt (printf-like rules, see rtl/Format.h), only
  // when the level is enabled: TLog::O(lolDebug, "收到 %d", {n}).
  static void O(TLogOutLevel aLevel, std::string_view aMsgFmt, std::initializer_list<TVarRec> aArgs);
  // One name-and-value message.
  static void O(TLogOutLevel aLevel, const std::string& aMsg, const std::string& aValue);
  // One name-and-value message whose value is a date and time.
  static void OutDateTime(TLogOutLevel aLevel, const std::string& aMsg, TDateTime aValue);
  // Open / close a method bracket named aMsg.
  static void MEnter(TLogOutLevel aLevel, const std::string& aMsg);
  static void MExit(TLogOutLevel aLevel, const std::string& aMsg);
  static void AddSeparator(TLogOutLevel aLevel);

  // A bracket: when aEnterLevel and aExitLevel are both enabled, an entry
  // bracket now and an exit bracket (with the exit tag) when it goes; when
  // only aEnterLevel is, the name as a plain message and no exit line; when
  // aEnterLevel is not, nothing at all.
  static ILogMethodEnterExitPtr MEnterExit(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel,
                                           const std::string& aName);
  // Run aProc (when assigned) only when lolDebug / lolInfo is enabled.
  static void D(const TProc& aProc);
  static void I(const TProc& aProc);
  // Run aProc (when assigned) inside MEnterExit(aEnterLevel, aExitLevel,
  // aName); the bracket closes when M returns, also when aProc throws.
  static void M(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel, const std::string& aName,
                const TProc& aProc);
  static void Mdd(const std::string& aName, const TProc& aProc) { M(lolDebug, lolDebug, aName, aProc); }
  static void Mid(const std::string& aName, const TProc& aProc) { M(lolInfo, lolDebug, aName, aProc); }
  static void Mii(const std::string& aName, const TProc& aProc) { M(lolInfo, lolInfo, aName, aProc); }
  // Runs aProc; an exception it raises is written at lolError as
  // "<aWhere>: <message>" and goes no further (the guard of UI handlers).
  static void Guarded(const char* aWhere, const TProc& aProc);

  // Names the calling thread in the log as "<aName>[<thread id>]"; not gated.
  static void UpdateCurrentThreadName(const std::string& aName);

  // Unit sections: the initialisation names the main thread "主线程", loads
  // and applies the settings (program cfg.dat, then the command line), sends
  // a reset separator and "Log 启动", and takes the INI layer's warnings in
  // at lolWorn; the finalisation sends "Log 结束".
  static void UnitInitialization();
  static void UnitFinalization();

  static TLogToMode CurrentMode();
  static TLogOutLevel Threshold();
};

// The unit's own steps, reachable for tests.
namespace uLogDetail {

struct TLogSettings {
  TLogToMode Mode = ltmNull;
  TLogOutLevel Level = lolDebug;
};

// Text to mode / level (without regard to case); "" gives ltmNull / lolWorn;
// an unknown text gives aCurrent.
TLogToMode TextToMode(std::string_view aText, TLogToMode aCurrent);
TLogOutLevel TextToLevel(std::string_view aText, TLogOutLevel aCurrent);

// The value of switch aName in aArgs (the arguments without the program):
// the first argument that begins with "-" or "/" followed by aName (without
// regard to case); its value is the rest of that argument after one optional
// ":", or else the next argument unless it begins with "-" or "/", or else
// empty. Nothing when no argument carries the switch.
std::optional<std::string> FindSwitchValue(const std::vector<std::string>& aArgs,
                                           std::string_view aName);

// Built-in values, then aCfgFile [Log] (when the file exists), then aArgs.
TLogSettings LoadSettings(const std::string& aCfgFile, const std::vector<std::string>& aArgs);

// The log folder: "Log" in the program folder when that is writable (or can
// be made), otherwise "kestrin/Log" under the user's state folder.
std::string LogFolder(const std::string& aProgramFolder);

// Applies aSettings to the log sink (file logs in aLogFolder, named by the
// local time now) and stores them as the process-wide mode and threshold.
void Apply(const TLogSettings& aSettings, const std::string& aLogFolder);

}  // namespace uLogDetail

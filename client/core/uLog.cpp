/*
 * Routes the client's log calls to the platform's default LogSink, gated by two process-wide
 * atomics: the output mode and the level threshold. UnitInitialization loads the settings through
 * the uLogDetail steps, applies them to the sink and stores both values. Every later call checks
 * Enabled first and only then formats and sends. Method brackets are objects whose destructor
 * writes the exit line.
 */
#include "uLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <sys/stat.h>

#include "ini/IniFile.h"
#include "rtl/CommandLine.h"
#include "log/LogSink.h"
#include "paths/Paths.h"

using kestrin::platform::FormatDateTime;
using kestrin::platform::Now;
using kestrin::platform::ParamArgs;

using kestrin::platform::LogSink;
using kestrin::platform::LogType;

namespace {

// Written by the unit initialisation before other threads exist; atomics
// only so that tests that re-apply settings stay race-free.
std::atomic<TLogToMode> gMode{ltmNull};
// Lower numbers are more severe: a level passes when it is at or below the threshold, so lolInfo
// lets Error, Worn and Info through and drops Debug.
std::atomic<TLogOutLevel> gThreshold{lolDebug};

LogType TypeOf(TLogOutLevel aLevel) {
  switch (aLevel) {
    case lolError: return LogType::Error;
    case lolWorn: return LogType::Warning;
    case lolInfo: return LogType::Info;
    case lolDebug: return LogType::Debug;
  }
  // Reached only by a value outside the four enumerators, which is then sent as Debug.
  return LogType::Debug;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only ASCII A to Z; every other byte, UTF-8 included, must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// FEnterFlag records what the constructor wrote: 1 is nothing, 2 is the name as a plain message,
// and 3 is an entry bracket. Only 3 needs an exit bracket.
class TLogMethodEnterExit final : public ILogMethodEnterExit {
 public:
  TLogMethodEnterExit(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel, std::string aName)
      : FName(std::move(aName)), FExitLevel(aExitLevel) {
    if (!TLog::Enabled(aEnterLevel)) {
      FEnterFlag = 1;
    } else if (TLog::Enabled(aExitLevel)) {
      TLog::MEnter(aEnterLevel, FName);
      FEnterFlag = 3;
    } else {
      TLog::O(aEnterLevel, FName);
      FEnterFlag = 2;
    }
  }
  ~TLogMethodEnterExit() override {
    if (FEnterFlag != 3) return;
    // With name "Load" and tag "ok", the exit line reads "Load  |  ok".
    TLog::MExit(FExitLevel, FTag.empty() ? FName : FName + "  |  " + FTag);
  }
  void SetExitTag(const std::string& aTag) override { FTag = aTag; }

 private:
  std::string FName;
  std::string FTag;
  TLogOutLevel FExitLevel;
  std::uint8_t FEnterFlag = 1;
};

}  // namespace

bool TLog::Enabled(TLogOutLevel aLevel) {
  return gMode.load(std::memory_order_relaxed) != ltmNull &&
         aLevel <= gThreshold.load(std::memory_order_relaxed);
}

TLogToMode TLog::CurrentMode() { return gMode.load(); }
TLogOutLevel TLog::Threshold() { return gThreshold.load(); }

void TLog::O(TLogOutLevel aLevel, const std::string& aMsg) {
  if (!Enabled(aLevel)) return;
  LogSink::Default().Send(TypeOf(aLevel), aMsg);
}

void TLog::O(TLogOutLevel aLevel, std::string_view aMsgFmt, std::initializer_list<TVarRec> aArgs) {
  if (!Enabled(aLevel)) return;
  // The check comes before Format, so a disabled level never pays for formatting.
  LogSink::Default().Send(TypeOf(aLevel), Format(aMsgFmt, aArgs));
}

void TLog::O(TLogOutLevel aLevel, const std::string& aMsg, const std::string& aValue) {
  if (!Enabled(aLevel)) return;
  LogSink::Default().SendNameValue(TypeOf(aLevel), aMsg, aValue);
}

void TLog::OutDateTime(TLogOutLevel aLevel, const std::string& aMsg, TDateTime aValue) {
  if (!Enabled(aLevel)) return;
  LogSink::Default().SendDateTime(TypeOf(aLevel), aMsg, aValue);
}

void TLog::MEnter(TLogOutLevel aLevel, const std::string& aMsg) {
  if (!Enabled(aLevel)) return;
  LogSink::Default().EnterMethod(aMsg);
}

void TLog::MExit(TLogOutLevel aLevel, const std::string& aMsg) {
  if (!Enabled(aLevel)) return;
  LogSink::Default().ExitMethod(aMsg);
}

void TLog::AddSeparator(TLogOutLevel aLevel) {
  if (!Enabled(aLevel)) return;
  LogSink::Default().AddSeparator();
}

ILogMethodEnterExitPtr TLog::MEnterExit(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel,
                                        const std::string& aName) {
  return std::make_shared<TLogMethodEnterExit>(aEnterLevel, aExitLevel, aName);
}

void TLog::D(const TProc& aProc) {
  if (aProc && Enabled(lolDebug)) aProc();
}

void TLog::I(const TProc& aProc) {
  if (aProc && Enabled(lolInfo)) aProc();
}

void TLog::M(TLogOutLevel aEnterLevel, TLogOutLevel aExitLevel, const std::string& aName,
             const TProc& aProc) {
  ILogMethodEnterExitPtr bracket = MEnterExit(aEnterLevel, aExitLevel, aName);
  if (aProc) aProc();  // the bracket closes on return and on an exception
}

void TLog::Guarded(const char* aWhere, const TProc& aProc) {
  try {
    if (aProc) aProc();
  } catch (const std::exception& e) {
    O(lolError, "%s: %s", {aWhere, e.what()});
  } catch (...) {
    // Exceptions not derived from std::exception carry no text, so only aWhere is filled in.
    O(lolError, "%s: 未知异常", {aWhere});
  }
}

void TLog::UpdateCurrentThreadName(const std::string& aName) {
  // SYS_gettid gives the kernel's id for the thread, the one system tools show, rather than a
  // std::thread id.
  LogSink::SetCurrentThreadName(Format("%s[%u]", {aName, static_cast<unsigned long>(::syscall(SYS_gettid))}));
}

void TLog::UnitInitialization() {
  UpdateCurrentThreadName("主线程");
  const std::string programFolder = kestrin::platform::ProgramFolder();
  uLogDetail::TLogSettings settings = uLogDetail::LoadSettings(programFolder + "cfg.dat", ParamArgs());
  // Only the file modes call LogFolder, which may fall back to the state folder. For the other
  // modes the path is passed but no file destination is set.
  uLogDetail::Apply(settings, settings.Mode == ltmFile || settings.Mode == ltmFileAndView
                                  ? uLogDetail::LogFolder(programFolder)
                                  : programFolder + "Log");
  // Ungated: sent whenever the mode is on, whatever the threshold.
  LogSink::Default().AddResetSeparator();
  LogSink::Default().Send(LogType::Info, "Log 启动");
  // The INI layer's word that a write went ahead without its lock.
  kestrin::platform::IniFile::SetWarningHandler([](const std::string& aText) { TLog::O(lolWorn, aText); });
}

void TLog::UnitFinalization() {
  kestrin::platform::IniFile::SetWarningHandler(nullptr);
  LogSink::Default().Send(LogType::Info, "Log 结束");
}

namespace uLogDetail {

TLogToMode TextToMode(std::string_view aText, TLogToMode aCurrent) {
  // Empty text turns logging off, while an unknown word such as "Verbose" keeps aCurrent.
  if (aText.empty()) return ltmNull;
  if (SameText(aText, "File")) return ltmFile;
  if (SameText(aText, "FileAndView")) return ltmFileAndView;
  if (SameText(aText, "Null")) return ltmNull;
  if (SameText(aText, "View")) return ltmView;
  return aCurrent;
}

TLogOutLevel TextToLevel(std::string_view aText, TLogOutLevel aCurrent) {
  if (aText.empty()) return lolWorn;
  if (SameText(aText, "Error")) return lolError;
  if (SameText(aText, "Worn")) return lolWorn;
  if (SameText(aText, "Info")) return lolInfo;
  if (SameText(aText, "Debug")) return lolDebug;
  return aCurrent;
}

std::optional<std::string> FindSwitchValue(const std::vector<std::string>& aArgs,
                                           std::string_view aName) {
  auto isSwitch = [](const std::string& a) { return !a.empty() && (a[0] == '-' || a[0] == '/'); };
  for (std::size_t i = 0; i < aArgs.size(); ++i) {
    const std::string& arg = aArgs[i];
    // isSwitch has ruled out an empty argument, so size() - 1 cannot wrap. An argument shorter
    // than the switch name is skipped.
    if (!isSwitch(arg) || arg.size() - 1 < aName.size()) continue;
    if (!SameText(std::string_view(arg).substr(1, aName.size()), aName)) continue;
    // Matching is by prefix. "/LogOutLevel:Info" and "-logoutlevelInfo" both give "Info", and
    // "-LogOutLevel Info" takes the next argument. A final "-LogOutLevel" gives "", which sets the
    // level to lolWorn.
    std::string rest = arg.substr(1 + aName.size());
    if (!rest.empty() && rest[0] == ':') return rest.substr(1);
    if (!rest.empty()) return rest;
    if (i + 1 < aArgs.size() && !isSwitch(aArgs[i + 1])) return aArgs[i + 1];
    return std::string();
  }
  return std::nullopt;
}

TLogSettings LoadSettings(const std::string& aCfgFile, const std::vector<std::string>& aArgs) {
  TLogSettings s;
  struct stat st {};
  // A missing file, or a path that is not a regular file, leaves the built-in values for the
  // command line to override.
  if (::stat(aCfgFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    kestrin::platform::IniFile ini(aCfgFile);
    // The default "-" is no known word, so a missing key keeps the current value. A key that is
    // present but empty gives ltmNull or lolWorn.
    s.Mode = TextToMode(ini.ReadString("Log", "LogToMode", "-"), s.Mode);
    s.Level = TextToLevel(ini.ReadString("Log", "LogOutLevel", "-"), s.Level);
  }
  // Read after the file, so a switch overrides cfg.dat.
  if (auto v = FindSwitchValue(aArgs, "LogToMode")) s.Mode = TextToMode(*v, s.Mode);
  if (auto v = FindSwitchValue(aArgs, "LogOutLevel")) s.Level = TextToLevel(*v, s.Level);
  return s;
}

std::string LogFolder(const std::string& aProgramFolder) {
  std::string folder = aProgramFolder + "Log";
  if (kestrin::platform::IsWritableFolder(folder)) return folder;
  // An installed program's folder is read-only: use the user's state folder.
  return kestrin::platform::StateFolder() + "kestrin/Log";
}

void Apply(const TLogSettings& aSettings, const std::string& aLogFolder) {
  LogSink& sink = LogSink::Default();
  // The sink is disabled and emptied first, so a repeated Apply starts with no destination and
  // nothing is written while it is rebuilt. With ltmNull it stays disabled.
  sink.SetEnabled(false);
  sink.ClearDestinations();
  if (aSettings.Mode == ltmNull) {
    gMode = ltmNull;
  } else {
    if (aSettings.Mode == ltmFile || aSettings.Mode == ltmFileAndView) {
      kestrin::platform::ForceDirectories(aLogFolder);
      kestrin::platform::LogFileOptions file;
      file.Folder = aLogFolder;
      // The name is fourteen digits from year to second plus ".csl", so two starts in the same
      // second share a name.
      file.FileName = FormatDateTime("yyyymmddhhnnss", Now()) + ".csl";
      file.MaxSizeKB = 10240;
      file.Active = true;
      sink.SetFileDestination(file);
    }
    sink.SetViewerActive(aSettings.Mode == ltmView || aSettings.Mode == ltmFileAndView);
    sink.SetEnabled(true);
    // Stored after the sink is enabled, so Enabled() turns true only once the destinations are
    // set.
    gMode = aSettings.Mode;
  }
  // Stored in every mode, so Threshold() reports the loaded level even with logging off.
  gThreshold = aSettings.Level;
}

}  // namespace uLogDetail

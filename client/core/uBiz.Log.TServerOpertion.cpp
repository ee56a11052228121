/*
 * Sends one usage record to each of two log services, each through its own TServerAccess that
 * starts at a built-in address and can be redirected by its setter. Send builds the seven pairs,
 * logs the masked full address, posts with a 20-second time-out and only logs the outcome; the
 * error stays in a local and is dropped. FLock guards the version and user name, which are copied
 * into each record as it is built.
 */
#include "uBiz.Log.TServerOpertion.h"

#include <algorithm>
#include <cctype>

#include "uLog.h"
#include "uUtils.Getmac.h"

TLogOpertion::TLogOpertion()
    : FKestrin(std::make_unique<TServerAccess>()), FDelvor(std::make_unique<TServerAccess>()) {
  FKestrin->SetActionUrl(kBuiltInKestrinUrl);
  FDelvor->SetActionUrl(kBuiltInDelvorUrl);
}

TLogOpertion::~TLogOpertion() {
  FDelvor.reset();
  FKestrin.reset();
}

void TLogOpertion::SetKestrinUrl(const std::string& aUrl) { FKestrin->SetActionUrl(aUrl); }
void TLogOpertion::SetDelvorUrl(const std::string& aUrl) { FDelvor->SetActionUrl(aUrl); }

void TLogOpertion::SetVersion(const std::string& aVersion) {
  std::lock_guard lock(FLock);
  FVersion = aVersion;
}

void TLogOpertion::SetUserName(const std::string& aUserName) {
  std::lock_guard lock(FLock);
  FUserName = aUserName;
}

// The MAC is read outside the lock and becomes "mac_error" if reading raises. An empty or
// all-blank type becomes "unknowLog", a zero time sends an empty usetime, and half a day (0.5)
// sends "12:00:00".
std::vector<std::string> TLogOpertion::BuildLogParams(const std::string& aType, TDateTime aTime) const {
  std::string mac;
  try {
    mac = GetMac(true);
  } catch (const std::exception&) {
    mac = "mac_error";
  }
  bool blank = std::all_of(aType.begin(), aType.end(), [](unsigned char c) { return std::isspace(c); });
  std::string usetime = aTime == 0 ? std::string() : FormatDateTime("hh:mm:ss", aTime);
  std::lock_guard lock(FLock);
  return {"result",   "1",
          "action_type", "ime_Ver_2",
          "mac",      mac,
          "ver",      FVersion,
          "logtype",  blank ? std::string("unknowLog") : aType,
          "usetime",  usetime,
          "username", FUserName};
}

std::string TLogOpertion::BuildQueryString(const std::vector<std::string>& aPairs) {
  return uVornServerDetail::FormBody(aPairs);
}

void TLogOpertion::Send(TServerAccess& aAccess, const char* aName, const char* aAction, const std::string& aType,
                        TDateTime aTime) {
  TLog::MEnter(lolDebug, std::string(aName) + "Log");
  std::vector<std::string> pairs = BuildLogParams(aType, aTime);
  // The address is built and masked only when info logging is enabled.
  if (TLog::Enabled(lolInfo)) TLog::O(lolInfo, uVornServerDetail::MaskedAddress(aAccess.ActionUrl() + aAction + BuildQueryString(pairs)));
  std::string reply;
  IError error;
  bool ok = aAccess.StringHttpQueryByAction(aAction, pairs, 20, TEncoding::UTF8(), reply, &error);
  TLog::O(lolDebug, std::string(aName) + (ok ? "日志成功" : "日志失败") + reply);
  TLog::MExit(lolDebug, "");
}

void TLogOpertion::KestrinLog(const std::string& aType, TDateTime aTime) {
  Send(*FKestrin, "Kestrin", "?m=Log&c=Index&a=write&", aType, aTime);
}

void TLogOpertion::DelvorLog(const std::string& aType, TDateTime aTime) {
  // The action adds only "?" to the second service's address.
  Send(*FDelvor, "Delvor", "?", aType, aTime);
}

void TLogOpertion::Log(const std::string& aType, TDateTime aTime) {
  KestrinLog(aType, aTime);
  DelvorLog(aType, aTime);
}

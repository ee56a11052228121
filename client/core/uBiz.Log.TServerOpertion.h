// uBiz.Log.TServerOpertion: the usage-statistics sender. Each event is one
// record of seven form pairs posted to service A, then to service B, with
// the retry rules of TServerAccess. A send never raises for a network or
// server failure and nothing is queued: a failed record is lost.
//
// Thread-safe: records may be sent from several threads at once while the
// version and user name are changed on another.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "uVorn.Arc.h"
#include "uVorn.Server.h"

using kestrin::platform::TDateTime;
using kestrin::platform::FormatDateTime;

class TLogOpertion;
using ILogOpertion = std::shared_ptr<TLogOpertion>;

class TLogOpertion final : public TArcObject {
 public:
  // Built-in addresses of the two services (replaced by cfg.dat [LogServer]).
  static constexpr const char* kBuiltInKestrinUrl = "https://log.kestrin.example/";
  static constexpr const char* kBuiltInDelvorUrl = "https://stat.delvor.example/api/statistics/common";

  TLogOpertion();
  ~TLogOpertion() override;

  TLogOpertion& O() { return *this; }
  void SetKestrinUrl(const std::string& aUrl);
  void SetDelvorUrl(const std::string& aUrl);
  void SetVersion(const std::string& aVersion);
  void SetUserName(const std::string& aUserName);

  // aType: the event type; aTime: a duration as a date-time (a fraction of a
  // day), or 0 for events without one.
  void KestrinLog(const std::string& aType, TDateTime aTime);
  void DelvorLog(const std::string& aType, TDateTime aTime);
  // KestrinLog, then DelvorLog.
  void Log(const std::string& aType, TDateTime aTime);

  // The record's pairs, flat (name, value, ...), in the order sent.
  std::vector<std::string> BuildLogParams(const std::string& aType, TDateTime aTime) const;
  // The pairs as URL-encoded query text, for the log.
  static std::string BuildQueryString(const std::vector<std::string>& aPairs);

 private:
  void Send(TServerAccess& aAccess, const char* aName, const char* aAction, const std::string& aType,
            TDateTime aTime);

  std::unique_ptr<TServerAccess> FKestrin;
  std::unique_ptr<TServerAccess> FDelvor;
  mutable std::mutex FLock;  // guards FVersion and FUserName
  std::string FVersion;
  std::string FUserName;
};

// A configuration manager over private folders and the in-process stand-in
// web API: $XDG_CONFIG_HOME (the per-user file), $XDG_RUNTIME_DIR (window
// endpoints) and $XDG_CONFIG_DIRS (the machine-wide settings) point into a
// temporary folder, the program cfg.dat names the stand-in, and the task
// manager runs on a clock the test can move.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ini/IniFile.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.Task.TTaskManager.h"
#include "siblings.h"
#include "webapi.h"
#include "webapi_server.h"
#include "winmsg/WindowMessages.h"

namespace configtest {

// Plays a sibling window and records what is posted to it.
using RecordingWindow = standin::SiblingWindow;

class ConfigFixture : public ::testing::Test {
 protected:
  static constexpr const char* kName = "demo@kestrin.example";
  static constexpr const char* kPassword = "kestrin2";

  void SetUp() override {
    testsupport::EnsureQtApp();
    Remember("XDG_CONFIG_HOME", FDir.Path() + "/config");
    Remember("XDG_RUNTIME_DIR", FDir.Path() + "/run");
    Remember("XDG_CONFIG_DIRS", FDir.Path() + "/etc");
    std::filesystem::create_directories(FDir.Path() + "/run");
    ::chmod((FDir.Path() + "/run").c_str(), 0700);
    std::filesystem::create_directories(FDir.Path() + "/prog");
    FApi.AddAccount(kName, kPassword);
    FPort = FServer.Start(0);
    ASSERT_GT(FPort, 0);
    FUrl = "http://127.0.0.1:" + std::to_string(FPort) + "/";
    WriteProgramCfg("[Server]\nUrl=" + FUrl + "\nSupportUrl=" + FUrl + "support\nFeedback=" + FUrl +
                    "feedback\n[LogServer]\nKestrin=" + FUrl + "\nDelvor=" + FUrl +
                    "api/statistics/common\n[main]\nVerName=2.0.1\n");
  }

  void TearDown() override {
    StopConfig();
    StopTasks();
    FServer.Stop();
    while (!FEnv.empty()) FEnv.pop_back();  // the last set is put back first
  }

  void WriteProgramCfg(const std::string& aText) { testsupport::WriteFile(FDir.Path() + "/prog/cfg.dat", aText); }
  std::string DataDir() const { return FDir.Path() + "/config/kestrin2.0/"; }
  std::string UserCfg() const { return DataDir() + "cfg.dat"; }
  kestrin::platform::IniFile UserIni() const { return kestrin::platform::IniFile(UserCfg()); }

  void StartTasks() {
    TTaskManager::UnitInitialization();
    TTaskManager::SingletonFactory().Build();
    TOpertion::TOptions options;
    options.Clock = [this] { return SchedulerNow(); };
    options.IdleWait = std::chrono::milliseconds(200);
    if (FShutdownWait) options.ShutdownWait = *FShutdownWait;
    TTaskManager::Instance().SetOptionsForTesting(options);
    TTaskManager::SingletonFactory().Init();
    FTasksUp = true;
  }
  void StopTasks() {
    if (!FTasksUp) return;
    TTaskManager::SingletonFactory().Uninit();
    TTaskManager::SingletonFactory().Release();
    TTaskManager::UnitFinalization();
    FTasksUp = false;
  }
  void StartConfig() {
    TConfigManager::UnitInitialization();
    TConfigManager::SingletonFactory().Build();
    Config().SetAppDirForTesting(FDir.Path() + "/prog");
    FConfigBuilt = true;
    TConfigManager::SingletonFactory().Init();
    FConfigUp = true;
  }
  void StopConfig() {
    if (FConfigUp) TConfigManager::SingletonFactory().Uninit();
    if (FConfigBuilt) {
      TConfigManager::SingletonFactory().Release();
      TConfigManager::UnitFinalization();
    }
    FConfigUp = FConfigBuilt = false;
  }
  // Both, the way the program has them.
  void Start() {
    StartTasks();
    StartConfig();
  }
  TConfigManager& Config() { return TConfigManager::Instance(); }

  // The scheduler's clock: real time plus what the test added.
  TDateTime SchedulerNow() const { return Now() + FSchedulerShift.load(); }
  void AdvanceScheduler(double aSeconds) {
    FSchedulerShift.store(FSchedulerShift.load() + aSeconds / 86400.0);
    if (IOpertion op = TTaskManager::Instance().Opertion()) op->NotifyDispatch();
  }

  // Waits (bounded) until task aId has run to its end.
  bool WaitTaskFinished(const std::string& aId, int aMs = 10000) {
    return testsupport::RunEventsUntil(
        [&] {
          ITask t = TTaskManager::Instance().GetTask(aId);
          return t && t->State() == Runed;
        },
        aMs);
  }

  // The statistics records of service A, as "type|usetime|username".
  std::vector<std::string> KestrinRecords() const {
    std::vector<std::string> out;
    for (const auto& r : FApi.Statistics()) {
      if (r.service != "kestrin") continue;
      std::string type, time, user;
      for (const auto& [k, v] : r.pairs) {
        if (k == "logtype") type = v;
        if (k == "usetime") time = v;
        if (k == "username") user = v;
      }
      out.push_back(type + "|" + time + "|" + user);
    }
    return out;
  }
  bool WaitRecords(std::size_t aCount, int aMs = 10000) {
    return testsupport::RunEventsUntil([&] { return KestrinRecords().size() >= aCount; }, aMs);
  }

  testsupport::TempDir FDir;
  standin::WebApi FApi{"", nullptr};
  standin::WebApiServer FServer{FApi};
  int FPort = 0;
  std::string FUrl;
  std::atomic<double> FSchedulerShift{0};
  // How long the task manager's Uninit waits for running bodies (its own
  // bound when unset).
  std::optional<std::chrono::milliseconds> FShutdownWait;

 private:
  void Remember(const std::string& aName, const std::string& aValue) {
    FEnv.push_back(std::make_unique<testsupport::ScopedEnv>(aName, aValue));
  }
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> FEnv;
  bool FTasksUp = false, FConfigBuilt = false, FConfigUp = false;
};

}  // namespace configtest

/*
 * Logs the configuration singleton's construction, destruction and life-cycle steps; the base Init
 * runs first and the base Uninit runs last.
 */
#include "uBiz.Config.TConfigManager.h"

#include "uLog.h"

TConfigManager::TConfigManager() { TLog::O(lolDebug, "TConfigManager.Create"); }

TConfigManager::~TConfigManager() { TLog::O(lolDebug, "TConfigManager.Destroy"); }

void TConfigManager::Init() {
  TSingleton::Init();
  TLog::O(lolDebug, "TConfigManager.Init");
}

void TConfigManager::Uninit() {
  TLog::O(lolDebug, "TConfigManager.Uninit");
  TSingleton::Uninit();
}

/*
 * Creates the configuration manager through a one-member batch on the business manager's Init and
 * tears it down on Uninit, logging each step.
 */
#include "uBiz.TBusinessManager.h"

#include "uLog.h"

TBusinessManager::TBusinessManager() { TLog::O(lolDebug, "TBusinessManager.Create"); }

TBusinessManager::~TBusinessManager() { TLog::O(lolDebug, "TBusinessManager.Destroy"); }

void TBusinessManager::Init() {
  TSingleton::Init();
  TLog::O(lolDebug, "TBusinessManager.Init");
  // The batch is made once and kept, so a repeated Init calls BuildAndInit again on the same
  // batch.
  if (!FBuildInit) FBuildInit = TSingletonBatchBuildInit::Create({&TConfigManager::SingletonFactory()});
  FBuildInit->BuildAndInit();
}

void TBusinessManager::Uninit() {
  TSingleton::Uninit();
  TLog::O(lolDebug, "TBusinessManager.Uninit");
  if (FBuildInit) FBuildInit->UninitAndRelease();
}

TConfigManager& ConfigManager() { return TConfigManager::Instance(); }

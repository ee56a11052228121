// TBusinessManager: the singleton that owns the configuration manager's
// life. Its Init builds and initialises the configuration manager (a batch
// of its own); its Uninit un-initialises and releases it.
#pragma once

#include "uBiz.Config.TConfigManager.h"
#include "uVorn.Singleton.TSingletonBatchBuildInit.h"
#include "uVorn.Singleton.h"

class TBusinessManager : public TSingleton, public TSingletonUnit<TBusinessManager> {
 public:
  TBusinessManager();
  ~TBusinessManager() override;
  void Init() override;
  void Uninit() override;

 private:
  // Over the configuration manager's factory; made by the first Init, kept
  // until the business manager is destroyed.
  ISingletonBatchBuildInit FBuildInit;
};

// The configuration manager. Between the business manager's Init and its
// Uninit always the same object; outside that period raises
// "单例类工厂没有构建实例！".
TConfigManager& ConfigManager();

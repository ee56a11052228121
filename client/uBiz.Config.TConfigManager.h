// TConfigManager: the configuration and login-state singleton, reached by
// the windows through ConfigManager() (uBiz.TBusinessManager). Built and
// initialised inside the business manager's Init, released inside its
// Uninit.
//
// So far a frame with its life cycle only; reading both cfg.dat files, the
// client tag, the statistics sender and the language list come with their
// own change.
#pragma once

#include "uVorn.Singleton.h"

class TConfigManager : public TSingleton, public TSingletonUnit<TConfigManager> {
 public:
  TConfigManager();
  ~TConfigManager() override;
  // Must not queue tasks: the task scheduler does not exist yet.
  void Init() override;
  void Uninit() override;
};

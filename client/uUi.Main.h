// TFrmMain: the main window, registered under its caption so that a second
// instance (or a sibling) can find it and ask it to come to the front.
//
// So far a frame: the window, its six tab buttons and the activation; the
// embedded pages, the login flow, the bars and buttons come with their own
// change.
#pragma once

#include <QButtonGroup>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "winmsg/WindowMessages.h"

inline constexpr const char* MAIN_WINDOW_TITLE = "A46011B4-437A-4C06-9FAD-D9FD79069A4E";

class TFrmMain : public QWidget {
 public:
  explicit TFrmMain(QWidget* aParent = nullptr);
  ~TFrmMain() override;

  // Checks the tab of the outside numbering (command line and message 1129:
  // 0 term, 1 corpus, 2 history, 3 online translation, 4 input method,
  // 5 fly-translate); any other value is ignored. A tab already checked
  // changes nothing. True when a tab was newly checked.
  bool SelectOutsidePage(std::int64_t aPage);
  // The checked tab in the window's own numbering (its button's Tag:
  // 0 history, 1 term, 2 corpus, 3 online translation, 4 input method,
  // 5 fly-translate); -1 when none is.
  int CheckedTab() const;
  // At another process's request: show the window first when it is
  // minimised and aFlags asks for it, then raise and activate it.
  void ActivateFromOutside(std::uint32_t aFlags);
  int ActivationCountForTesting() const { return FActivations; }

 private:
  QButtonGroup* FTabs = nullptr;
  std::unique_ptr<kestrin::platform::WindowEndpoint> FEndpoint;
  int FActivations = 0;
};

// The program's single main window, while it exists.
extern TFrmMain* FrmMain;

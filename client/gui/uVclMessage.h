// TForm2: the hidden message window. It has no widgets and is never shown;
// it listens under its caption for the messages of a second instance (1129,
// select a tab) and of the sibling programs (1130, login state).
//
// Both messages can arrive while a modal dialog runs its own loop (the
// login or the profile dialog); they are handled at once inside it.
#pragma once

#include <cstdint>
#include <memory>

#include "winmsg/WindowMessages.h"

inline constexpr const char* MESSAGE_WINDOW_TITLE = "572A0BE1-287C-4F02-A71A-D8260E202F40";
inline constexpr std::uint32_t WM_DATA_MESSAGE = 1129;
inline constexpr std::uint32_t WM_LOGINED = 1130;

class TForm2 {
 public:
  TForm2();
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // True when the caption could be registered.
  bool Listening() const { return FEndpoint != nullptr; }
  // The handler of every message that arrives; the result goes back to a
  // sender that waits.
  std::int64_t WndProc(const kestrin::platform::WindowMessage& aMsg);

  // WM_DATA_MESSAGE: select the tab aPage of the outside numbering.
  void DataMessage(std::int64_t aPage);
  // WM_LOGINED: a sibling logged out (1): log out here too, without telling
  // the siblings, and ask for a login (no second dialog when one is already
  // open). Any other value, a sibling logged in: re-read the per-user file
  // and let the open login dialog log in when nobody is logged in or the
  // stored user changed.
  void Logined(std::uint64_t aWParam);

 private:
  std::unique_ptr<kestrin::platform::WindowEndpoint> FEndpoint;
};

// The program's single message window, while it exists.
extern TForm2* Form2;

// Stand-ins for the sibling programs of the family, so that everything the
// client exchanges with them can be watched and tested: a window that takes
// the place of any sibling window by its caption and records what it gets,
// the login and logout a sibling performs (its account written into the
// shared per-user cfg.dat, then 1130 posted to the client's message window),
// and the record that a started program leaves. docs/standin_siblings.md
// describes the programs built on this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "winmsg/WindowMessages.h"

namespace standin {

// Captions the client posts to at its login and logout.
inline constexpr const char* kImeCaption = "97357754-4FC7-434A-A9C0-A4BCE8DC2A2A";
inline constexpr const char* kLateronCaption = "2080352B-D274-4983-96EB-A435909234F7";
inline constexpr const char* kSwiftvertCaption = "6DD189DB-F962-457A-9753-8F0E3F5F85A0";
inline constexpr const char* kPeerCaption = "7D3FB7AD-6E69-40BA-8C17-0857D9B6F65C";
// The client's message window, which siblings tell of their login state.
inline constexpr const char* kClientMessageCaption = "572A0BE1-287C-4F02-A71A-D8260E202F40";
inline constexpr std::uint32_t kLoginedMessage = 1130;  // wParam 0 logged in, 1 logged out

// The caption for a short name ("ime", "lateron", "swiftvert", "peer"), or
// the text itself when it is none of them.
std::string CaptionFor(const std::string& aNameOrCaption);

// "<msg> <wParam> <lParam>", the form messages are recorded in.
std::string FormatMessage(const kestrin::platform::WindowMessage& aMessage);

// A window listening on a caption that records each message it gets, in
// memory, as a line appended to aRecordFile (when given) and through
// aOnMessage. The handlers run on the thread that made it, inside its Qt
// event loop.
class SiblingWindow {
 public:
  SiblingWindow(const std::string& aCaption, std::string aRecordFile = {},
                std::function<void(const std::string& aLine)> aOnMessage = {});
  ~SiblingWindow();
  SiblingWindow(const SiblingWindow&) = delete;
  SiblingWindow& operator=(const SiblingWindow&) = delete;

  // False when the caption could not be taken (another window has it).
  bool Listening() const { return FEndpoint != nullptr; }
  const std::string& Error() const { return FError; }
  // Every message so far, as FormatMessage lines.
  std::vector<std::string> Messages() const;

 private:
  std::string FRecordFile;
  std::function<void(const std::string&)> FOnMessage;
  std::string FError;
  mutable std::mutex FLock;
  std::vector<std::string> FMessages;
  std::unique_ptr<kestrin::platform::WindowEndpoint> FEndpoint;
};

// The shared per-user file: "kestrin2.0/cfg.dat" in the user's
// configuration folder ($XDG_CONFIG_HOME or ~/.config).
std::string SharedUserFile();

struct SiblingAccount {
  std::string Name;
  std::string Password;  // as typed; the file gets the Base64 of its UTF-8 bytes
  std::string Tag, UId, TermToken;  // written only when not empty
};

// Logs in the way a sibling does: writes the account into the shared file
// (its folder made when missing), then posts 1130 with wParam 0 to the
// client's message window. False with *aError when the file cannot be
// written or no message window listens (the file is written all the same).
bool SiblingLogin(const SiblingAccount& aAccount, std::string* aError = nullptr);
// Posts 1130 with wParam 1. False when no message window listens.
bool SiblingLogout(std::string* aError = nullptr);

// Base64 (standard alphabet, padded, one line).
std::string PasswordBase64(const std::string& aBytes);

// ---- started programs ----

// Where started stand-ins record themselves: $KESTRIN_SIBLING_RECORD, or
// "started.log" in the folder of the program.
std::string StartRecordFile(const std::string& aProgramPath);
// One record line: "started", the program's path and each argument,
// separated by tabs (a tab or line break inside an argument becomes a blank).
std::string FormatStartRecord(const std::string& aProgramPath, const std::vector<std::string>& aArgs);
// Appends aLine and a line feed to aFile in one write.
bool AppendLine(const std::string& aFile, const std::string& aLine);

}  // namespace standin

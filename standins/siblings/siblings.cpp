/*
 * Helpers for a program that acts as a sibling of the client: it maps short names to captions,
 * keeps a window that records each message it receives, and writes accounts or logs out through
 * the shared per-user file and a post to the client's message window. SiblingWindow keeps every
 * formatted message in memory under a lock, and can also append it to a record file and pass it to
 * a callback. SiblingLogin writes the account's keys first and posts only once the file is
 * written; SiblingLogout just posts. The start-record helpers choose where launches are logged and
 * build one tab-separated line per launch.
 */
#include "siblings.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>

#include "ini/IniFile.h"
#include "paths/Paths.h"

namespace standin {

using kestrin::platform::WindowMessage;

// Any other text passes through unchanged, so a full caption works too.
std::string CaptionFor(const std::string& aNameOrCaption) {
  if (aNameOrCaption == "ime") return kImeCaption;
  if (aNameOrCaption == "lateron") return kLateronCaption;
  if (aNameOrCaption == "swiftvert") return kSwiftvertCaption;
  if (aNameOrCaption == "peer") return kPeerCaption;
  return aNameOrCaption;
}

// Decimal and space-separated, with lParam signed: {1130, 1, -1} gives "1130 1 -1".
std::string FormatMessage(const WindowMessage& aMessage) {
  return std::to_string(aMessage.Msg) + " " + std::to_string(aMessage.WParam) + " " +
         std::to_string(aMessage.LParam);
}

bool AppendLine(const std::string& aFile, const std::string& aLine) {
  // Opened for each line in append mode and created with mode 0600; returns false if the file
  // cannot be opened or the write is short.
  int fd = ::open(aFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = aLine + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

SiblingWindow::SiblingWindow(const std::string& aCaption, std::string aRecordFile,
                             std::function<void(const std::string&)> aOnMessage)
    : FRecordFile(std::move(aRecordFile)), FOnMessage(std::move(aOnMessage)) {
  kestrin::platform::WindowEndpoint::Handlers handlers;
  // Only the vector is guarded by the lock; the record file and callback run outside it. Every
  // send is answered with 0.
  handlers.OnMessage = [this](const WindowMessage& aMessage) -> std::int64_t {
    std::string line = FormatMessage(aMessage);
    {
      std::lock_guard lock(FLock);
      FMessages.push_back(line);
    }
    if (!FRecordFile.empty()) AppendLine(FRecordFile, line);
    if (FOnMessage) FOnMessage(line);
    return 0;
  };
  // On failure Listen returns an empty endpoint and leaves the reason in FError.
  FEndpoint = kestrin::platform::WindowEndpoint::Listen(aCaption, std::move(handlers), &FError);
}

SiblingWindow::~SiblingWindow() = default;

std::vector<std::string> SiblingWindow::Messages() const {
  // Returns a copy taken under the lock, so the caller gets a consistent snapshot while messages
  // keep arriving.
  std::lock_guard lock(FLock);
  return FMessages;
}

std::string SharedUserFile() { return kestrin::platform::AppDataFolder() + "kestrin2.0/cfg.dat"; }

std::string PasswordBase64(const std::string& aBytes) {
  // EVP_EncodeBlock writes 4 characters per 3 input bytes, padding included, plus a terminating
  // NUL: 5 bytes need 4*2+1 = 9, and the result has 8 characters.
  std::string out(4 * ((aBytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(aBytes.data()), static_cast<int>(aBytes.size()));
  // Trims the buffer to the encoded length, which drops the NUL.
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

namespace {

// Fails with an error if the client's message window cannot be found or the post fails; wParam 0
// means login and 1 means logout.
bool PostLoginState(std::uint64_t aWParam, std::string* aError) {
  kestrin::platform::WindowHandle client = kestrin::platform::FindWindowByCaption(kClientMessageCaption);
  WindowMessage message;
  message.Msg = kLoginedMessage;
  message.WParam = aWParam;
  if (client && kestrin::platform::PostWindowMessage(client, message)) return true;
  if (aError) *aError = "the client's message window is not there";
  return false;
}

}  // namespace

bool SiblingLogin(const SiblingAccount& aAccount, std::string* aError) {
  std::string file = SharedUserFile();
  // Creates the directory part of the path, everything before the last slash.
  bool written = kestrin::platform::ForceDirectories(file.substr(0, file.rfind('/')));
  if (written) {
    // One replacement under the file's lock, as the client writes it: a
    // reader never sees the new name with the old password.
    std::vector<std::pair<std::string, std::string>> keys = {{"name", aAccount.Name},
                                                             {"Pwd", PasswordBase64(aAccount.Password)}};
    // Optional keys are written only when they are set.
    if (!aAccount.Tag.empty()) keys.emplace_back("utag", aAccount.Tag);
    if (!aAccount.UId.empty()) keys.emplace_back("id", aAccount.UId);
    if (!aAccount.TermToken.empty()) keys.emplace_back("termtoken", aAccount.TermToken);
    written = kestrin::platform::IniFile(file).WriteStrings("userinfo", keys);
  }
  if (!written) {
    if (aError) *aError = "cannot write " + file;
    return false;
  }
  // Posts only after the account is in the file, so the client reads the new values.
  return PostLoginState(0, aError);
}

bool SiblingLogout(std::string* aError) { return PostLoginState(1, aError); }

std::string StartRecordFile(const std::string& aProgramPath) {
  // A non-empty environment value wins; otherwise the log goes beside the program, or to a
  // relative "started.log" if the path has no slash.
  const char* env = std::getenv("KESTRIN_SIBLING_RECORD");
  if (env && *env) return env;
  auto slash = aProgramPath.rfind('/');
  return (slash == std::string::npos ? std::string() : aProgramPath.substr(0, slash + 1)) + "started.log";
}

std::string FormatStartRecord(const std::string& aProgramPath, const std::vector<std::string>& aArgs) {
  // Replaces tabs and line breaks with spaces, so each record stays on one line with clear field
  // separators: "a\tb" becomes "a b".
  auto clean = [](std::string s) {
    for (char& c : s)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
  };
  std::string line = "started\t" + clean(aProgramPath);
  for (const std::string& arg : aArgs) line += "\t" + clean(arg);
  return line;
}

}  // namespace standin

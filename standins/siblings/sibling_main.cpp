// kestrin-sibling: plays a sibling program of the family for the client.
//
//   kestrin-sibling window CAPTION [--record FILE] [--commands]
//       takes the window CAPTION ("ime", "lateron", "swiftvert" and "peer"
//       name the four the client posts to) and records every message it
//       gets: "message <msg> <wParam> <lParam>" on standard output and
//       "<msg> <wParam> <lParam>" appended to FILE. The first output line
//       is "listening <caption>". SIGINT or SIGTERM ends it. With
//       --commands it also reads lines from standard input: "login NAME
//       PASSWORD" and "logout" do what the commands below do (answered by
//       "ok login" / "ok logout" or "failed <reason>"), "quit" ends it, as
//       does the end of the input.
//   kestrin-sibling login NAME PASSWORD [--utag T] [--id I] [--termtoken X]
//       writes the account into the shared per-user cfg.dat, then posts
//       1130 with wParam 0 to the client's message window.
//   kestrin-sibling logout
//       posts 1130 with wParam 1 to the client's message window.
//
// Exit codes: 0 done, 1 failed (reason on standard error), 2 usage.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "siblings.h"

namespace {

int Usage() {
  std::cerr << "usage: kestrin-sibling window CAPTION [--record FILE] [--commands]\n"
               "       kestrin-sibling login NAME PASSWORD [--utag T] [--id I] [--termtoken X]\n"
               "       kestrin-sibling logout\n";
  return 2;
}

int gStopPipe[2] = {-1, -1};

void OnStop(int) {
  const char byte = 1;
  (void)!::write(gStopPipe[1], &byte, 1);
}

// One line of standard input in window mode.
void RunCommand(const std::string& aLine) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < aLine.size()) {
    std::size_t b = aLine.find_first_not_of(" \t\r", pos);
    if (b == std::string::npos) break;
    std::size_t e = aLine.find_first_of(" \t\r", b);
    if (e == std::string::npos) e = aLine.size();
    words.push_back(aLine.substr(b, e - b));
    pos = e;
  }
  std::string error;
  if (words.size() == 3 && words[0] == "login") {
    standin::SiblingAccount account;
    account.Name = words[1];
    account.Password = words[2];
    if (standin::SiblingLogin(account, &error)) error.clear();
    else if (error.empty()) error = "login failed";
  } else if (words.size() == 1 && words[0] == "logout") {
    if (standin::SiblingLogout(&error)) error.clear();
    else if (error.empty()) error = "logout failed";
  } else if (words.size() == 1 && words[0] == "quit") {
    QCoreApplication::quit();
    return;
  } else if (words.empty()) {
    return;
  } else {
    error = "unknown command: " + aLine;
  }
  if (error.empty())
    std::printf("ok %s\n", words[0].c_str());
  else
    std::printf("failed %s\n", error.c_str());
  std::fflush(stdout);
}

int RunWindow(int argc, char** argv, std::vector<std::string> aArgs) {
  bool commands = false;
  if (aArgs.size() > 2 && aArgs.back() == "--commands") {
    commands = true;
    aArgs.pop_back();
  }
  if (aArgs.size() != 2 && !(aArgs.size() == 4 && aArgs[2] == "--record")) return Usage();
  const std::string caption = standin::CaptionFor(aArgs[1]);
  const std::string record = aArgs.size() == 4 ? aArgs[3] : std::string();

  QCoreApplication app(argc, argv);
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gStopPipe) != 0) return 1;
  QSocketNotifier stop(gStopPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);

  standin::SiblingWindow window(caption, record, [](const std::string& aLine) {
    std::printf("message %s\n", aLine.c_str());
    std::fflush(stdout);
  });
  if (!window.Listening()) {
    std::cerr << "kestrin-sibling: cannot take " << caption << ": " << window.Error() << "\n";
    return 1;
  }
  std::printf("listening %s\n", caption.c_str());
  std::fflush(stdout);
  std::unique_ptr<QSocketNotifier> input;
  std::string pending;
  if (commands) {
    input = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
    QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
      char buf[4096];
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) {
        input->setEnabled(false);
        QCoreApplication::quit();
        return;
      }
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        RunCommand(line);
      }
    });
  }
  app.exec();
  return 0;
}

int RunLogin(const std::vector<std::string>& aArgs) {
  if (aArgs.size() < 3 || aArgs.size() % 2 == 0) return Usage();
  standin::SiblingAccount account;
  account.Name = aArgs[1];
  account.Password = aArgs[2];
  for (std::size_t i = 3; i + 1 < aArgs.size(); i += 2) {
    if (aArgs[i] == "--utag")
      account.Tag = aArgs[i + 1];
    else if (aArgs[i] == "--id")
      account.UId = aArgs[i + 1];
    else if (aArgs[i] == "--termtoken")
      account.TermToken = aArgs[i + 1];
    else
      return Usage();
  }
  std::string error;
  if (!standin::SiblingLogin(account, &error)) {
    std::cerr << "kestrin-sibling: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "window") return RunWindow(argc, argv, args);
  if (args[0] == "login") return RunLogin(args);
  if (args[0] == "logout") {
    if (args.size() != 1) return Usage();
    std::string error;
    if (!standin::SiblingLogout(&error)) {
      std::cerr << "kestrin-sibling: " << error << "\n";
      return 1;
    }
    return 0;
  }
  return Usage();
}

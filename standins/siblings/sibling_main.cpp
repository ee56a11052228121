// kestrin-sibling: plays a sibling program of the family for the client.
//
//   kestrin-sibling window CAPTION [--record FILE]
//       takes the window CAPTION ("ime", "lateron", "swiftvert" and "peer"
//       name the four the client posts to) and records every message it
//       gets: "message <msg> <wParam> <lParam>" on standard output and
//       "<msg> <wParam> <lParam>" appended to FILE. The first output line
//       is "listening <caption>". SIGINT or SIGTERM ends it.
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
#include <string>
#include <vector>

#include "siblings.h"

namespace {

int Usage() {
  std::cerr << "usage: kestrin-sibling window CAPTION [--record FILE]\n"
               "       kestrin-sibling login NAME PASSWORD [--utag T] [--id I] [--termtoken X]\n"
               "       kestrin-sibling logout\n";
  return 2;
}

int gStopPipe[2] = {-1, -1};

void OnStop(int) {
  const char byte = 1;
  (void)!::write(gStopPipe[1], &byte, 1);
}

int RunWindow(int argc, char** argv, const std::vector<std::string>& aArgs) {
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

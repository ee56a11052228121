// kestrin-webapi: the stand-in web API and statistics services on
// 127.0.0.1, for running the desktop client and for its tests.
//
//   kestrin-webapi --port 8080 --codes codes.txt [--account NAME=PASSWORD]...
//
// Port 0 picks a free port. The first line on standard output names the
// address; verification codes and statistics records follow as they come.
// SIGINT or SIGTERM stops it.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "webapi.h"
#include "webapi_server.h"

namespace {

int Usage() {
  std::cerr << "usage: kestrin-webapi --port PORT --codes FILE [--account NAME=PASSWORD]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  std::string codes;
  std::vector<std::pair<std::string, std::string>> accounts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      long p = std::strtol(value.c_str(), &end, 10);
      if (*end || p < 0 || p > 65535) return Usage();
      port = static_cast<int>(p);
    } else if (arg == "--codes") {
      codes = value;
    } else if (arg == "--account") {
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return Usage();
      accounts.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      return Usage();
    }
  }
  if (port < 0 || codes.empty()) return Usage();

  // Signals are taken by sigwait below, not by a handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  standin::WebApi api(codes, &std::cout);
  for (auto& [name, password] : accounts) api.AddAccount(name, password);
  standin::WebApiServer server(api);
  int bound = server.Start(port);
  if (bound < 0) {
    std::cerr << "kestrin-webapi: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << bound << "/" << std::endl;

  int sig = 0;
  sigwait(&stopSignals, &sig);
  server.Stop();
  return 0;
}

// Test helpers: an in-process HTTP server on 127.0.0.1 with the routes a
// test gives it, a port that refuses connections, and a capture of the
// client's log lines.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrin_test.h"
#include "log/LogSink.h"
#include "uLog.h"

namespace testing_support {

class LocalHttpServer {
 public:
  // aRoutes registers the handlers; they cannot change once serving.
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& aRoutes) {
    aRoutes(FServer);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    while (!FServer.is_running()) std::this_thread::yield();
  }
  ~LocalHttpServer() {
    Stopping = true;
    FServer.stop();
    FThread.join();
  }

  std::string Url(const std::string& aPath = "/") const {
    return "http://127.0.0.1:" + std::to_string(FPort) + aPath;
  }
  int Port() const { return FPort; }

  // Set when the server stops, so slow handlers can end early.
  std::atomic<bool> Stopping{false};

 private:
  httplib::Server FServer;
  int FPort = -1;
  std::thread FThread;
};

// Sleeps up to aMs, ending early once aStop is set.
inline void SleepUnless(const std::atomic<bool>& aStop, int aMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
  while (!aStop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A port on 127.0.0.1 that nothing listens on.
inline int RefusingPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Turns debug logging on (to a file in a temporary folder) and keeps every
// line written while it lives; logging is off again afterwards.
class LogCapture {
 public:
  LogCapture() {
    uLogDetail::Apply({ltmFile, lolDebug}, FFolder.str());
    kestrin::platform::LogSink::Default().SetCaptureForTesting([this](const std::string& aLine) {
      std::lock_guard lock(FLock);
      FLines.push_back(aLine);
    });
  }
  ~LogCapture() {
    kestrin::platform::LogSink::Default().SetCaptureForTesting(nullptr);
    uLogDetail::Apply({ltmNull, lolDebug}, FFolder.str());
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(FLock);
    return FLines;
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  kestrin::test::TempDir FFolder{"client_log"};
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};

}  // namespace testing_support

// Puts a WebApi on HTTP at 127.0.0.1 with cpp-httplib, on a thread of its
// own. Used by the stand-in program and by tests that want an in-process
// instance.
#pragma once

#include <cstddef>
#include <memory>
#include <thread>

#include "webapi.h"

namespace httplib {
class Server;
}

namespace standin {

class WebApiServer {
 public:
  // Larger request bodies (of any content type) get a 413 saying why.
  static constexpr size_t kMaxBodyBytes = 8192;
  // A connection whose peer stalls this long in a read or a write is closed.
  static constexpr int kIoTimeoutSeconds = 2;
  // Connections served at once, each on its own thread; more wait.
  static constexpr size_t kMaxConnectionThreads = 256;

  explicit WebApiServer(WebApi& api);
  ~WebApiServer();  // stops the server
  WebApiServer(const WebApiServer&) = delete;
  WebApiServer& operator=(const WebApiServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and serves on a background
  // thread. Returns the bound port, or -1 when binding failed.
  int Start(int port);
  // Serves on the calling thread until Stop; returns false when binding failed.
  bool Run(int port);
  void Stop();

 private:
  void Route();

  WebApi& api_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
};

}  // namespace standin

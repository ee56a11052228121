#include "webapi_server.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace standin {
namespace {

void Send(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

Form QueryOf(const httplib::Request& req) {
  // Query text as sent; httplib merges query and form into params, and the
  // actions need the two apart (the pet-stat action carries an empty utag
  // in its query and the real one in its body).
  auto q = req.target.find('?');
  if (q == std::string::npos) return {};
  return ParseForm(std::string_view(req.target).substr(q + 1));
}

// Every connection on a thread of its own, up to kMaxConnectionThreads at
// once (then they wait for a free one): a few slow peers cannot hold the
// workers that everyone else needs, as a small fixed pool would let them.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    if (running_ >= WebApiServer::kMaxConnectionThreads) {
      waiting_.push_back(std::move(fn));
      return;
    }
    ++running_;
    std::thread([this, fn = std::move(fn)]() mutable { Work(std::move(fn)); }).detach();
  }

  // Waits for every connection that was handed over to be done.
  void shutdown() override {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  void Work(std::function<void()> fn) {
    for (;;) {
      fn();
      std::lock_guard lock(mu_);
      if (waiting_.empty()) {
        --running_;
        idle_.notify_all();
        return;  // touches nothing of this object once the lock is released
      }
      fn = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }

  std::mutex mu_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> waiting_;
  size_t running_ = 0;
};

}  // namespace

WebApiServer::WebApiServer(WebApi& api) : api_(api), http_(std::make_unique<httplib::Server>()) {
  // A peer that stalls for longer than this between two reads or writes is
  // dropped; a header dribbled slowly cannot keep its connection for long.
  http_->set_read_timeout(kIoTimeoutSeconds, 0);
  http_->set_write_timeout(kIoTimeoutSeconds, 0);
  http_->set_keep_alive_timeout(kIoTimeoutSeconds);
  http_->set_payload_max_length(kMaxBodyBytes);
  http_->new_task_queue = [] { return new ConnectionThreads; };
  Route();
}

WebApiServer::~WebApiServer() { Stop(); }

void WebApiServer::Route() {
  http_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Send(api_.Post(req.path, QueryOf(req), req.body), res);
  });
  http_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    Send(api_.Get(req.path, QueryOf(req)), res);
  });
  http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (res.status != 413 || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content("request body larger than " + std::to_string(kMaxBodyBytes) + " bytes\n",
                    "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  }));
}

int WebApiServer::Start(int port) {
  int bound = port == 0 ? http_->bind_to_any_port("127.0.0.1") : (http_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) return -1;
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  while (!http_->is_running()) std::this_thread::yield();
  return bound;
}

bool WebApiServer::Run(int port) { return http_->listen("127.0.0.1", port); }

void WebApiServer::Stop() {
  http_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace standin

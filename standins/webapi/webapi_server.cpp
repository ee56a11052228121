#include "webapi_server.h"

#include <httplib.h>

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

}  // namespace

WebApiServer::WebApiServer(WebApi& api) : api_(api), http_(std::make_unique<httplib::Server>()) {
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

// One HTTP exchange over libcurl: the transport under the client's HTTP
// access layer. It only moves bytes and reports what happened; what a
// status or a failure means to the client is decided above it.
//
// Every call uses a fresh easy handle (no connection outlives the call).
// Certificate checks stay on. Redirects are followed by hand, up to
// maxRedirects, and only when they are safe:
//   - to the same scheme, host and port: with the usual method rules
//     (301/302/303 turn into a GET without body, 307/308 keep the POST);
//   - to another origin only when it is https, and only as a GET: a
//     redirect that would re-post the body (307/308) elsewhere is refused.
// A refused redirect ends the exchange with Failure::RedirectRefused.
//
// The program's end (rtl/ProgramEnd.h) cuts exchanges off: one under way
// ends at once (the progress callback reads the flag, and the wait for
// the socket also wakes on it) with Failure::Transport, and one asked for
// afterwards fails the same way without a connection. So no thread need be
// inside libcurl or OpenSSL when the program's exit clean-up runs: see
// WaitForHttpExchangesToEnd.
//
// Thread-safe: calls on different threads share nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::platform {

struct HttpRequest {
  enum class Method { Get, Post, PostFile };

  Method method = Method::Get;
  std::string url;
  std::vector<std::string> headers;  // "Name: value" lines
  std::string body;                  // Post: the request body as sent
  // PostFile: one multipart/form-data part.
  std::string partName;
  std::string fileName;
  std::string fileData;
  // A read that receives no byte for this many seconds fails with
  // Failure::ReadTimeout; connecting fails after as long with
  // Failure::ConnectTimeout. The whole exchange, redirects included, has the
  // same time as its deadline, so a peer that drips bytes cannot hold it
  // longer (Failure::ReadTimeout, or ConnectTimeout before any connection).
  int timeoutSeconds = 20;
  int maxRedirects = 15;
  // Replies larger than this fail with Failure::Transport.
  size_t maxBodyBytes = size_t{64} << 20;
};

struct HttpResponse {
  enum class Failure { None, ReadTimeout, ConnectTimeout, RedirectRefused, Transport };

  Failure failure = Failure::None;
  std::string failureMessage;    // for humans; empty on success
  long status = 0;               // status of the last reply, 0 when none came
  std::string statusLine;        // e.g. "HTTP/1.1 404 Not Found"
  std::string body;              // body of the last reply
  std::string contentDisposition;  // value of that header, empty when absent
  std::string finalUrl;          // address of the last request
};

HttpResponse HttpExchange(const HttpRequest& request);

// failureMessage of an exchange the program's end cut off.
inline constexpr const char* kHttpCutOffMessage = "cut off: the program is ending";

// After BeginProgramEnd: waits until no call of HttpExchange is under way
// (none is inside libcurl, and none will enter it), or until aDeadline.
// True when none is.
bool WaitForHttpExchangesToEnd(std::chrono::steady_clock::time_point aDeadline);

// Scheme, host and port of an absolute http(s) address, lower-cased, with the
// default port filled in; empty when the address cannot be parsed.
std::string HttpOrigin(const std::string& url);

}  // namespace kestrin::platform

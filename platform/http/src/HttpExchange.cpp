#include "http/HttpExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "rtl/ProgramEnd.h"

namespace kestrin::platform {
namespace {

using Failure = HttpResponse::Failure;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Calls of HttpExchange under way, so that the program's end can wait until
// no thread is inside libcurl. Never freed: a call may end while the
// program's static objects go.
struct TInFlight {
  std::mutex Lock;
  std::condition_variable Changed;
  int Count = 0;
};

TInFlight& InFlight() {
  static TInFlight* inFlight = new TInFlight();
  return *inFlight;
}

// Counts one call from its first step to its last.
class TCounted {
 public:
  TCounted() {
    std::lock_guard lock(InFlight().Lock);
    ++InFlight().Count;
  }
  ~TCounted() {
    TInFlight& inFlight = InFlight();
    std::lock_guard lock(inFlight.Lock);
    if (--inFlight.Count == 0) inFlight.Changed.notify_all();
  }
  TCounted(const TCounted&) = delete;
  TCounted& operator=(const TCounted&) = delete;
};

// The progress callback: any value but 0 ends the transfer.
int CutOffAtProgramEnd(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return ProgramEnding() ? 1 : 0;
}

// One transfer of the handle as it is set up, on aMulti (kept across the
// hops of one exchange, so a redirect reuses its connection); *aCutOff
// tells whether the program's end stopped it.
CURLcode Perform(CURLM* aMulti, CURL* aHandle, bool* aCutOff) {
  *aCutOff = false;
  CURLM* multi = aMulti;
  CURLcode rc = CURLE_OK;
  if (curl_multi_add_handle(multi, aHandle) != CURLM_OK) return CURLE_FAILED_INIT;
  // The wait for the sockets wakes on the end as well, so the cut-off does
  // not wait for the next second's progress call.
  curl_waitfd end{ProgramEndFd(), CURL_WAIT_POLLIN, 0};
  bool done = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == aHandle) {
        rc = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (ProgramEnding()) {  // where libcurl makes no progress call
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, end.fd >= 0 ? &end : nullptr, end.fd >= 0 ? 1 : 0, 1000, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, aHandle);
  *aCutOff = rc == CURLE_ABORTED_BY_CALLBACK && ProgramEnding();
  return rc;
}

struct BodySink {
  std::string* body;
  size_t max;
  bool overflow = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->overflow = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body->append(data, n);
  return n;
}

struct HeaderSink {
  std::string statusLine;
  std::string disposition;
};

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string Trim(std::string s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
  return s;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<HeaderSink*>(user);
  size_t n = size * count;
  std::string line = Trim(std::string(data, n));
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new reply begins (after a 100 Continue or a redirect).
    sink->statusLine = line;
    sink->disposition.clear();
  } else if (StartsWithNoCase(line, "content-disposition:")) {
    sink->disposition = Trim(line.substr(20));
  }
  return n;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;
// CURLM and CURL are both void in curl's headers: a deleter of its own.
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string HttpOrigin(const std::string& address) {
  CurlPtr<CURLU> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  std::string scheme = Lower(UrlPart(url.get(), CURLUPART_SCHEME, 0));
  std::string host = Lower(UrlPart(url.get(), CURLUPART_HOST, 0));
  std::string port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme.empty() || host.empty()) return {};
  return scheme + "://" + host + ":" + port;
}

bool WaitForHttpExchangesToEnd(std::chrono::steady_clock::time_point aDeadline) {
  TInFlight& inFlight = InFlight();
  std::unique_lock lock(inFlight.Lock);
  return inFlight.Changed.wait_until(lock, aDeadline, [&inFlight] { return inFlight.Count == 0; });
}

HttpResponse HttpExchange(const HttpRequest& request) {
  HttpResponse response;
  TCounted counted;
  // Counted before the look at the flag: the end's wait either sees this
  // call, or this call sees the end and leaves libcurl alone.
  if (ProgramEnding()) {
    response.failure = Failure::Transport;
    response.failureMessage = kHttpCutOffMessage;
    return response;
  }
  GlobalInit();
  CurlPtr<CURL> handle(curl_easy_init());
  if (!handle) {
    response.failure = Failure::Transport;
    response.failureMessage = "curl_easy_init failed";
    return response;
  }
  // Declared after the easy handle, so it goes first.
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) {
    response.failure = Failure::Transport;
    response.failureMessage = "curl_multi_init failed";
    return response;
  }
  CURL* h = handle.get();
  char errorText[CURL_ERROR_SIZE] = {};
  BodySink body{&response.body, request.maxBodyBytes};
  HeaderSink headers;
  long timeout = std::max(request.timeoutSeconds, 1);

  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A transfer cut off while the name is being resolved leaves the resolver
  // thread behind instead of waiting for it.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
  // "No byte for timeout seconds" is the read time-out.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrin-Start/2.0");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CutOffAtProgramEnd);

  curl_slist* list = nullptr;
  for (const std::string& line : request.headers) list = curl_slist_append(list, line.c_str());
  CurlPtr<curl_slist> headerList(list);
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  CurlPtr<curl_mime> mime;
  bool posting = request.method != HttpRequest::Method::Get;
  switch (request.method) {
    case HttpRequest::Method::Get:
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      break;
    case HttpRequest::Method::Post:
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      break;
    case HttpRequest::Method::PostFile: {
      mime.reset(curl_mime_init(h));
      curl_mimepart* part = curl_mime_addpart(mime.get());
      curl_mime_name(part, request.partName.c_str());
      curl_mime_filename(part, request.fileName.c_str());
      curl_mime_data(part, request.fileData.data(), request.fileData.size());
      curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
      break;
    }
  }

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout);
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      response.failure = Failure::ReadTimeout;
      response.failureMessage = "exchange took longer than " + std::to_string(timeout) + " s";
      return response;
    }
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    response.body.clear();
    headers = HeaderSink{};
    errorText[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    response.finalUrl = url;
    bool cutOff = false;
    CURLcode rc = Perform(multi.get(), h, &cutOff);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.statusLine = headers.statusLine;
    response.contentDisposition = headers.disposition;
    if (cutOff) {
      response.failure = Failure::Transport;
      response.failureMessage = kHttpCutOffMessage;
      return response;
    }
    if (rc != CURLE_OK) {
      response.failureMessage = errorText[0] ? errorText : curl_easy_strerror(rc);
      if (rc == CURLE_OPERATION_TIMEDOUT) {
        // The library's timer, on its own clock, can end a hair before
        // the deadline; a caller measuring the exchange must see it last
        // its whole time-out.
        SleepUnlessProgramEnds(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
        curl_off_t connected = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
        response.failure = connected > 0 ? Failure::ReadTimeout : Failure::ConnectTimeout;
      } else {
        response.failure = Failure::Transport;
        if (body.overflow)
          response.failureMessage = "reply larger than " + std::to_string(request.maxBodyBytes) + " bytes";
      }
      return response;
    }
    if (!IsRedirect(response.status)) return response;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!location) return response;  // a 3xx without Location is the reply
    std::string target = location;
    if (hop >= request.maxRedirects) {
      response.failure = Failure::Transport;
      response.failureMessage = "more than " + std::to_string(request.maxRedirects) + " redirects";
      return response;
    }
    bool keepsBody = posting && (response.status == 307 || response.status == 308);
    bool sameOrigin = HttpOrigin(target) == HttpOrigin(url) && !HttpOrigin(url).empty();
    bool toHttps = HttpOrigin(target).rfind("https://", 0) == 0;
    if (!sameOrigin && (!toHttps || keepsBody)) {
      response.failure = Failure::RedirectRefused;
      response.failureMessage = "redirect from " + url + " to " + target + " refused";
      return response;
    }
    if (posting && !keepsBody) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      posting = false;
    }
    url = target;
  }
}

}  // namespace kestrin::platform

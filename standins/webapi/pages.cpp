// Plain HTML pages for the web client paths the desktop client opens in its
// embedded browser: the tab pages (with the session tag shown), the log-out
// page, the fixed input-method and fly-translate pages and the hint pages.
#include <algorithm>

#include "webapi.h"

namespace standin {
namespace {

struct PageInfo {
  const char* path;
  const char* title;
  bool showsTag;
};

const PageInfo kPages[] = {
    {"index.php/Home/attachList", "历史文档", true},
    {"Ks/Index/term", "术语", true},
    {"Ks/Index/sentence", "语料", true},
    {"Home/Task/taskList", "在线翻译任务", true},
    {"index.php/Home/Login/logout", "已退出登录", true},
    {"client/index.html", "输入法", false},
    {"client/extract.html", "划词翻译", false},
    {"client/html/history.html", "历史文档提示", false},
    {"client/html/term.html", "术语提示", false},
    {"client/html/corpus.html", "语料提示", false},
    {"", "Kestrin 互动翻译平台（本地替身）", false},
};

std::string Html(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
         "</title></head>\n<body><h1>" + HtmlEscape(title) + "</h1>\n" + body + "</body></html>\n";
}

// "download/<name>?size=N": N bytes (default 1536, at most 64 MiB) of a
// repeating text as an octet stream, which a browser saves as <name>.
Reply Download(const Form& query) {
  constexpr size_t kDefaultSize = 1536, kMaxSize = 64u << 20;
  size_t size = kDefaultSize;
  if (auto it = query.find("size"); it != query.end()) {
    const std::string& n = it->second;
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) return NotFound();
    size = std::min<size_t>(std::stoul(n), kMaxSize);
  }
  static const std::string kText = "Kestrin download test data.\n";
  Reply r;
  r.contentType = "application/octet-stream";
  r.body.reserve(size);
  while (r.body.size() < size) r.body += kText.substr(0, size - r.body.size());
  return r;
}

}  // namespace

Reply WebApi::Get(std::string_view rawPath, const Form& query) {
  std::string path = TrimSlashes(rawPath);
  if (path.rfind("download/", 0) == 0 && path.size() > 9 && path.find('/', 9) == std::string::npos)
    return Download(query);
  for (const PageInfo& page : kPages) {
    if (path != page.path) continue;
    std::string body;
    if (page.showsTag) {
      auto it = query.find("utag");
      std::string tag = it == query.end() ? std::string() : it->second;
      bool loggedOut = path == "index.php/Home/Login/logout";
      std::lock_guard lock(mu_);
      bool known = sessions_.count(tag) > 0;
      if (loggedOut && known) sessions_.erase(tag);
      body += "<p>utag: <span id=\"utag\">" + HtmlEscape(tag) + "</span></p>\n";
      if (!loggedOut) body += std::string("<p id=\"session\">") + (known ? "已登录" : "未登录") + "</p>\n";
      auto from = query.find("from");
      if (from != query.end()) body += "<p>from: " + HtmlEscape(from->second) + "</p>\n";
    }
    Reply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = Html(page.title, body);
    return r;
  }
  return NotFound();
}

}  // namespace standin

/*
 * Maps tab numbers to what the main window shows for them. The outside page number and the
 * command-line argument pick a tab; PageOfTab, HintPageOfTab and BottomBarOfTab describe that tab;
 * the URL helpers build the addresses it loads. Server pages get the client tag through
 * ServerPageUrl, fixed pages are joined to the host from ReadWebHost, and IsWebAddress limits what
 * may be opened.
 */
#include "uBiz.Pages.h"

#include "ini/IniFile.h"

namespace pages {

// The outside order differs from the tab order: outside 0 (term) gives tab 1, and outside 2
// (history) gives tab 0.
int TagOfOutsidePage(std::int64_t aPage) {
  switch (aPage) {
    case 0: return kTabTerm;
    case 1: return kTabCorpus;
    case 2: return kTabHistory;
    case 3: return kTabTranslation;
    case 4: return kTabKestrin;
    case 5: return kTabSwiftvert;
    default: return -1;
  }
}

// A null argument, like any text other than "0", "1" or "2", gives the translation tab.
int StartTabOfArgument(const std::string* aArgument) {
  if (aArgument) {
    if (*aArgument == "0") return kTabTerm;
    if (*aArgument == "1") return kTabCorpus;
    if (*aArgument == "2") return kTabHistory;
  }
  return kTabTranslation;
}

// For example, "a b&" becomes "a%20b%26", and the byte 0xE4 becomes "%E4", with the high and low
// nibbles indexing kHex.
std::string EncodeQueryValue(const std::string& aValue) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(aValue.size());
  for (unsigned char c : aValue) {
    // ASCII only, whatever the locale says of the other bytes.
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The server paths from PageOfTab end in "?", so "utag=" starts the query.
std::string ServerPageUrl(const std::string& aServiceUrl, const std::string& aPath,
                          const std::string& aTag) {
  return aServiceUrl + aPath + "utag=" + EncodeQueryValue(aTag) + "&from=client";
}

std::string WebHostPageUrl(const std::string& aWebHost, const std::string& aPage) {
  std::string host = aWebHost;
  std::string page = aPage;
  while (!host.empty() && host.back() == '/') host.pop_back();
  while (!page.empty() && page.front() == '/') page.erase(page.begin());
  return host + "/" + page;
}

// Unknown tags give a page with Server false and an empty Path.
TTabPage PageOfTab(int aTag) {
  switch (aTag) {
    case kTabHistory: return {true, "index.php/Home/attachList?"};
    case kTabTerm: return {true, "Ks/Index/term?"};
    case kTabCorpus: return {true, "Ks/Index/sentence?"};
    case kTabTranslation: return {true, "Home/Task/taskList?"};
    case kTabKestrin: return {false, "/client/index.html"};
    case kTabSwiftvert: return {false, "/client/extract.html"};
    default: return {};
  }
}

std::string HintPageOfTab(int aTag) {
  switch (aTag) {
    case kTabHistory: return "/client/html/history.html";
    case kTabTerm: return "/client/html/term.html";
    case kTabCorpus: return "/client/html/corpus.html";
    default: return {};
  }
}

// Help shows for tabs 0 to 2, the hint needs both help and aShowHint, and import shows only for
// kTabHistory and kTabSwiftvert.
TBottomBar BottomBarOfTab(int aTag, bool aShowHint) {
  TBottomBar bar;
  const bool help = aTag == kTabHistory || aTag == kTabTerm || aTag == kTabCorpus;
  bar.HelpVisible = help;
  bar.HintVisible = help && aShowHint;
  bar.ImportVisible = aTag == kTabHistory || aTag == kTabSwiftvert;
  switch (aTag) {
    case kTabHistory:
      bar.HelpText = "历史稿件怎么用？";
      bar.ImportText = "批量导入历史稿件";
      bar.ImportImage = true;
      bar.ImportProgram = "Tutora/Tutora.exe";
      break;
    case kTabTerm: bar.HelpText = "术语怎么用？"; break;
    case kTabCorpus: bar.HelpText = "语料怎么用？"; break;
    case kTabSwiftvert:
      bar.ImportText = "启动KestrinSwiftvert";
      bar.ImportProgram = "KestrinSwiftvert.exe";
      break;
    default: break;
  }
  return bar;
}

bool IsWebAddress(const std::string& aUrl) {
  std::size_t colon = aUrl.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = aUrl.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  // A host must follow: "http:foo" or "http:///x" is not a web page.
  return aUrl.compare(colon, 3, "://") == 0 && aUrl.size() > colon + 3 && aUrl[colon + 3] != '/';
}

std::string ReadWebHost(const std::string& aAppDir) {
  kestrin::platform::IniFile ini(aAppDir + "cfg.dat");
  std::string host = ini.ReadString("Server", "WebHost", "");
  std::size_t first = host.find_first_not_of(" \t");
  if (first == std::string::npos) return kDefaultWebHost;
  host = host.substr(first, host.find_last_not_of(" \t") - first + 1);
  if (host.back() != '/') host += '/';
  return host;
}

}  // namespace pages

// The main window's pages without the window: the two tab numberings, the
// start tab, the page of each tab with its address, the bottom bar and hint
// panel of each tab, and which addresses may be opened at all. The window
// (uUi.Main) only applies what these say.
#pragma once

#include <cstdint>
#include <string>

namespace pages {

// The window's own tab numbers (the tab buttons' Tags).
inline constexpr int kTabHistory = 0;
inline constexpr int kTabTerm = 1;
inline constexpr int kTabCorpus = 2;
inline constexpr int kTabTranslation = 3;
inline constexpr int kTabKestrin = 4;
inline constexpr int kTabSwiftvert = 5;
inline constexpr int kTabCount = 6;

// The outside numbering (message 1129: 0 term, 1 corpus, 2 history,
// 3 online translation, 4 input method, 5 fly-translate) to the window's
// Tag; -1 for any other value.
int TagOfOutsidePage(std::int64_t aPage);

// The start tab for the first command-line argument, compared as text:
// "0" term, "1" corpus, "2" history; anything else, or none, online
// translation.
int StartTabOfArgument(const std::string* aArgument);

// The tag percent-encoded for a query value: every byte but the unreserved
// letters, digits and "-._~" becomes %XX.
std::string EncodeQueryValue(const std::string& aValue);

// A server page: aServiceUrl + aPath + "utag=" + the encoded tag +
// "&from=client". The tag is encoded so that a tag holding "&", "#" or a
// blank cannot change the address.
std::string ServerPageUrl(const std::string& aServiceUrl, const std::string& aPath,
                          const std::string& aTag);

// A fixed page ("/client/index.html") on the brand's web host; one "/"
// between them.
std::string WebHostPageUrl(const std::string& aWebHost, const std::string& aPage);

// The log-out page's path.
inline constexpr const char* kLogoutPath = "index.php/Home/Login/logout?";

struct TTabPage {
  bool Server = false;  // a server page (with the tag) or a fixed page
  std::string Path;     // empty: the tab loads nothing
};
TTabPage PageOfTab(int aTag);

// The hint page of a tab (0 to 2) on the brand's web host; empty for others.
std::string HintPageOfTab(int aTag);

// What the bottom bar and the hint panel show for a tab.
struct TBottomBar {
  bool HelpVisible = false;
  std::string HelpText;  // kept as it was when empty
  bool HintVisible = false;
  bool ImportVisible = false;
  std::string ImportText;     // kept as it was when empty
  bool ImportImage = false;   // the import image shown on BtnImport
  std::string ImportProgram;  // the program BtnImport starts, below the program folder
};
TBottomBar BottomBarOfTab(int aTag, bool aShowHint);

// Only http and https addresses are opened in a browser window; anything
// else (file:, javascript:, data:, a custom scheme) is refused.
bool IsWebAddress(const std::string& aUrl);

// The brand's web host (fixed pages and hint pages) from the program
// cfg.dat, [Server] WebHost; the built-in host when missing or blank.
// Always ends with "/".
std::string ReadWebHost(const std::string& aAppDir);
inline constexpr const char* kDefaultWebHost = "http://www.kestrin.example/";

}  // namespace pages

// The main window's page rules without a window: tab numberings, start tab,
// addresses with the tag encoded, bottom bar and hint panel per tab, which
// addresses may open a browser window, and starting programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "uBiz.Pages.h"
#include "uUtils.Shell.h"

using namespace testsupport;

namespace {

// Outside numbers 0 to 5 map to the six tab tags in this order; anything else gives -1, and 1LL <<
// 40 checks that a 64-bit value is not cut down to a valid small number.
TEST(PagesTest, OutsideNumberingMapsToTheWindowsTags) {
  const struct {
    std::int64_t outside;
    int tag;
  } cases[] = {{0, pages::kTabTerm},        {1, pages::kTabCorpus},  {2, pages::kTabHistory},
               {3, pages::kTabTranslation}, {4, pages::kTabKestrin}, {5, pages::kTabSwiftvert},
               {6, -1},                     {-1, -1},                {1LL << 40, -1}};
  for (const auto& c : cases) EXPECT_EQ(pages::TagOfOutsidePage(c.outside), c.tag) << c.outside;
}

// Only the exact texts "0", "1" and "2" choose a tab. Everything else falls back to the
// translation tab, including "3" to "5", a leading space or zero, empty text, an option and no
// argument.
TEST(PagesTest, StartTabKnowsOnlyZeroToTwoAsText) {
  const struct {
    const char* argument;  // null: no argument
    int tag;
  } cases[] = {{"0", pages::kTabTerm},         {"1", pages::kTabCorpus},        {"2", pages::kTabHistory},
               {"3", pages::kTabTranslation},  {"4", pages::kTabTranslation},   {"5", pages::kTabTranslation},
               {"word", pages::kTabTranslation}, {" 1", pages::kTabTranslation}, {"01", pages::kTabTranslation},
               {"", pages::kTabTranslation},   {"-LogToMode", pages::kTabTranslation}, {nullptr, pages::kTabTranslation}};
  for (const auto& c : cases) {
    // arg keeps the text alive so a pointer to it can be passed, while a null entry passes nullptr
    // to test the missing-argument path.
    std::string arg = c.argument ? c.argument : "";
    EXPECT_EQ(pages::StartTabOfArgument(c.argument ? &arg : nullptr), c.tag) << (c.argument ? c.argument : "(none)");
  }
}

// The address is base, then the path (which already ends with "?"), then "utag=" with the encoded
// tag and "&from=client".
TEST(PagesTest, ServerPagesCarryTheTagEncoded) {
  const std::string base = "http://127.0.0.1:8080/";
  EXPECT_EQ(pages::ServerPageUrl(base, "Ks/Index/term?", "0A1B-c_d.e~f"),
            "http://127.0.0.1:8080/Ks/Index/term?utag=0A1B-c_d.e~f&from=client");
  // A tag cannot add parameters, cut the address or change its path.
  const struct {
    const char* tag;
    const char* encoded;
  } cases[] = {{"a&from=evil", "a%26from%3Devil"}, {"x#frag", "x%23frag"},    {"a b+c", "a%20b%2Bc"},
               {"../../x?y", "..%2F..%2Fx%3Fy"},   {"标签", "%E6%A0%87%E7%AD%BE"}, {"", ""},
               {"%41", "%2541"}};
  // Letters, digits and "-_.~" stay; every other byte becomes an uppercase %XX escape. UTF-8 text
  // therefore gives one escape per byte, and "%" becomes "%25", so "%41" is not later read as "A".
  // An empty tag leaves utag empty.
  for (const auto& c : cases)
    EXPECT_EQ(pages::ServerPageUrl(base, "Home/Task/taskList?", c.tag),
              base + "Home/Task/taskList?utag=" + c.encoded + "&from=client")
        << c.tag;
}

// Server pages are relative paths ending in "?", and web-host pages are paths starting with "/".
// Unknown tags give no server flag and an empty path. Only history, term and corpus have a hint
// page.
TEST(PagesTest, EveryTabHasItsPage) {
  const struct {
    int tag;
    bool server;
    const char* path;
    const char* hint;
  } cases[] = {
      {pages::kTabHistory, true, "index.php/Home/attachList?", "/client/html/history.html"},
      {pages::kTabTerm, true, "Ks/Index/term?", "/client/html/term.html"},
      {pages::kTabCorpus, true, "Ks/Index/sentence?", "/client/html/corpus.html"},
      {pages::kTabTranslation, true, "Home/Task/taskList?", ""},
      {pages::kTabKestrin, false, "/client/index.html", ""},
      {pages::kTabSwiftvert, false, "/client/extract.html", ""},
      {6, false, "", ""},
      {-1, false, "", ""},
  };
  for (const auto& c : cases) {
    const pages::TTabPage page = pages::PageOfTab(c.tag);
    EXPECT_EQ(page.Server, c.server) << c.tag;
    EXPECT_EQ(page.Path, c.path) << c.tag;
    EXPECT_EQ(pages::HintPageOfTab(c.tag), c.hint) << c.tag;
  }
  // The host and path are joined with exactly one slash, whether the host ends with one or not.
  EXPECT_EQ(pages::WebHostPageUrl("http://h:1/", "/client/index.html"), "http://h:1/client/index.html");
  EXPECT_EQ(pages::WebHostPageUrl("http://h:1", "client/index.html"), "http://h:1/client/index.html");
}

// Help shows on history, term and corpus, and the hint follows showHint only where help shows.
// Import shows on history and Swiftvert, each with its own text and program, and the import image
// shows only on history.
TEST(PagesTest, BottomBarAndHintPanelFollowTheTabAndTheSetting) {
  const struct {
    int tag;
    bool showHint;
    bool help, hint, import;
    const char* helpText;
    const char* importText;
    const char* program;
  } cases[] = {
      {pages::kTabHistory, true, true, true, true, "历史稿件怎么用？", "批量导入历史稿件", "Tutora/Tutora.exe"},
      {pages::kTabHistory, false, true, false, true, "历史稿件怎么用？", "批量导入历史稿件", "Tutora/Tutora.exe"},
      {pages::kTabTerm, true, true, true, false, "术语怎么用？", "", ""},
      {pages::kTabTerm, false, true, false, false, "术语怎么用？", "", ""},
      {pages::kTabCorpus, true, true, true, false, "语料怎么用？", "", ""},
      {pages::kTabTranslation, true, false, false, false, "", "", ""},
      {pages::kTabKestrin, true, false, false, false, "", "", ""},
      {pages::kTabSwiftvert, true, false, false, true, "", "启动KestrinSwiftvert", "KestrinSwiftvert.exe"},
  };
  for (const auto& c : cases) {
    const pages::TBottomBar bar = pages::BottomBarOfTab(c.tag, c.showHint);
    SCOPED_TRACE(testing::Message() << "tab " << c.tag << " showHint " << c.showHint);
    EXPECT_EQ(bar.HelpVisible, c.help);
    EXPECT_EQ(bar.HintVisible, c.hint);
    EXPECT_EQ(bar.ImportVisible, c.import);
    EXPECT_EQ(bar.HelpText, c.helpText);
    EXPECT_EQ(bar.ImportText, c.importText);
    EXPECT_EQ(bar.ImportProgram, c.program);
    EXPECT_EQ(bar.ImportImage, c.tag == pages::kTabHistory);
  }
}

// Only http or https addresses are accepted, with the scheme in any letter case, followed by "//"
// and a non-empty host. Other schemes, missing slashes, an empty host, no scheme or a leading
// space are refused.
TEST(PagesTest, OnlyWebAddressesOpenABrowserWindow) {
  for (const char* ok : {"http://a.example/x", "https://a.example", "HTTPS://A.EXAMPLE/", "http://127.0.0.1:9/p?q"})
    EXPECT_TRUE(pages::IsWebAddress(ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "ftp://a.example/",
                          "about:blank", "http:a.example", "http:///x", "http://", "", "a.example", "kestrin://x",
                          " http://a.example"})
    EXPECT_FALSE(pages::IsWebAddress(bad)) << bad;
}

// WebHost is read from the [Server] section of cfg.dat in the given folder. A missing file or
// blank value gives the default; otherwise the value is trimmed and given a trailing "/", and
// other keys such as Url do not interfere.
TEST(PagesTest, WebHostComesFromTheProgramSettings) {
  TempDir dir;
  const std::string appDir = dir.Path() + "/";
  EXPECT_EQ(pages::ReadWebHost(appDir), pages::kDefaultWebHost);  // no cfg.dat
  WriteFile(appDir + "cfg.dat", "[Server]\nWebHost=   \n");
  EXPECT_EQ(pages::ReadWebHost(appDir), pages::kDefaultWebHost);
  WriteFile(appDir + "cfg.dat", "[Server]\nUrl=http://x/\nWebHost= http://127.0.0.1:81 \n");
  EXPECT_EQ(pages::ReadWebHost(appDir), "http://127.0.0.1:81/");
}

// A program that writes its arguments, one a line, to a file beside it.
std::string WriteRecorder(const std::string& aPath, const std::string& aOut) {
  // The script writes to a .tmp file and then renames it, so the output file only appears once it
  // is complete and its existence can be waited on.
  WriteFile(aPath, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + aOut + ".tmp'\nmv '" +
                       aOut + ".tmp' '" + aOut + "'\n");
  ::chmod(aPath.c_str(), 0700);
  // The output path is returned so the caller can wait for it.
  return aOut;
}

TEST(ShellTest, ProgramsGetAnArgumentVectorAndMissingOnesAreSkipped) {
  // A Qt application object is set up first, because the waits below turn its event loop.
  EnsureQtApp();
  TempDir dir;
  const std::string out = WriteRecorder(dir.Path() + "/Renovex.exe", dir.Path() + "/args.txt");
  // Shell syntax in an argument stays one plain argument.
  ASSERT_TRUE(shell::StartProgram(dir.Path() + "/Renovex.exe", {"a b", "$(touch x);`id`", "*"}));
  // The program runs on its own, so the test turns events until the renamed output file exists.
  ASSERT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(ReadFile(out), "a b\n$(touch x);`id`\n*\n");
  // No file "x" appeared, so the "$(touch x)" text was never executed.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x"));

  // StartProgram returns false without starting anything when the path is missing, not executable,
  // or a folder.
  EXPECT_FALSE(shell::StartProgram(dir.Path() + "/Tutora/Tutora.exe"));  // missing
  WriteFile(dir.Path() + "/plain.exe", "not a program");
  EXPECT_FALSE(shell::StartProgram(dir.Path() + "/plain.exe"));  // not executable
  EXPECT_FALSE(shell::StartProgram(dir.Path()));                 // a folder
  // OpenDocument also returns false for a file that does not exist.
  EXPECT_FALSE(shell::OpenDocument(dir.Path() + "/missing.docx"));

  // The chosen document goes to the desktop's opener as one argument.
  std::filesystem::create_directories(dir.Path() + "/bin");
  // A recorder named xdg-open, found first on PATH, records what OpenDocument hands to the desktop
  // opener.
  const std::string opened = WriteRecorder(dir.Path() + "/bin/xdg-open", dir.Path() + "/opened.txt");
  // The name mixes spaces, ";", "$(…)" and backticks, so the check shows it arrives unchanged.
  const std::string document = dir.Path() + "/a b;$(id) `id`.docx";
  WriteFile(document, "doc");
  bool handed = false;
  {
    const char* path = std::getenv("PATH");
    // ScopedEnv restores PATH when the block ends, so only this OpenDocument call finds the
    // recorder.
    ScopedEnv recorderFirst("PATH", dir.Path() + "/bin:" + (path ? path : ""));
    handed = shell::OpenDocument(document);
  }
  ASSERT_TRUE(handed);
  ASSERT_TRUE(RunEventsUntil([&] { return std::filesystem::exists(opened); }));
  // The recorder got a single line, meaning the whole path arrived as one argument.
  EXPECT_EQ(ReadFile(opened), document + "\n");
}

}  // namespace

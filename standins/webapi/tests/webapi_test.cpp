// The stand-in program as its users start it: a free port, codes in a file,
// pages with the session tag, and a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "form.h"
#include "kestrin_test.h"
#include "webapi.h"

namespace {

class StandInProcess {
 public:
  StandInProcess(const std::string& aCodes) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(KESTRIN_WEBAPI, KESTRIN_WEBAPI, "--port", "0", "--codes", aCodes.c_str(), "--account",
            "demo@kestrin.example=secret", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FOut = fdopen(out[0], "r");
  }
  ~StandInProcess() {
    if (FPid > 0) Stop();
    if (FOut) fclose(FOut);
  }
  std::string ReadLine() {
    char buf[512];
    if (!fgets(buf, sizeof buf, FOut)) return {};
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  int Stop() {
    kill(FPid, SIGTERM);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t FPid = -1;
  FILE* FOut = nullptr;
};

}  // namespace

TEST(StandInProgram, ServesTheActionsAndStopsCleanly) {
  kestrin::test::TempDir dir("webapi_test");
  const std::string codes = dir.file("codes");
  StandInProcess process(codes);
  std::smatch m;
  std::string first = process.ReadLine();
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)"))) << first;
  httplib::Client http("127.0.0.1", std::stoi(m[1]));
  http.set_connection_timeout(5);

  auto exists = http.Post("/index.php/Home/Ajax/checkAccount_Exists?", "account=demo%40kestrin.example&utag=T",
                          "application/x-www-form-urlencoded");
  ASSERT_TRUE(exists);
  EXPECT_EQ(exists->body, R"({"success":true})");

  auto sent = http.Post("/index.php/Home/Ajax/sendCheckCode?", "op=1&mobile=139&utag=T",
                        "application/x-www-form-urlencoded");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->body, R"({"code":"y"})");
  std::string printed = process.ReadLine();
  ASSERT_TRUE(std::regex_match(printed, m, std::regex(R"(code 139 (\d{6}))"))) << printed;
  std::ifstream file(codes);
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "139 " + m[1].str());

  // The built-in account logs in with the Base64 of its password.
  auto login = http.Post("/index.php/Home/Login/userLogin?",
                         "op=1&client=1&uName=demo%40kestrin.example&uPwd=c2VjcmV0&utag=T",
                         "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  ASSERT_TRUE(std::regex_search(login->body, m, std::regex(R"x("utag":"([0-9a-f]{32})")x"))) << login->body;
  std::string tag = m[1];
  auto page = http.Get(("/Ks/Index/term?utag=" + tag + "&from=client").c_str());
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(tag), std::string::npos);
  EXPECT_NE(page->body.find("已登录"), std::string::npos);
  auto logout = http.Get(("/index.php/Home/Login/logout?utag=" + tag + "&from=client").c_str());
  ASSERT_TRUE(logout);
  page = http.Get(("/Ks/Index/term?utag=" + tag).c_str());
  EXPECT_NE(page->body.find("未登录"), std::string::npos);
  for (const char* path : {"/client/index.html", "/client/extract.html", "/client/html/history.html",
                           "/client/html/term.html", "/client/html/corpus.html"}) {
    auto res = http.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
  }
  EXPECT_EQ(http.Get("/nothing/here")->status, 404);

  EXPECT_EQ(process.Stop(), 0);
}

TEST(StandInForms, DecodesPairsInOrder) {
  standin::Pairs pairs = standin::ParsePairs("a=1&b=x+y%21&&c&d=%zz&e=%4");
  standin::Pairs expected = {{"a", "1"}, {"b", "x y!"}, {"c", ""}, {"d", "%zz"}, {"e", "%4"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(standin::HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST(StandInState, PetsBelongToSessions) {
  standin::WebApi api("", nullptr);
  api.AddAccount("u", "p");
  auto login = api.Post("/index.php/Home/Login/userLogin", {}, "uName=u&uPwd=" + standin::Base64("p"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(login.body, m, std::regex(R"x("utag":"([0-9a-f]+)")x")));
  std::string tag = m[1];
  auto saved = api.Post("/", {{"m", "KestrinWorld"}, {"c", "Index"}, {"a", "setpetinfo"}},
                        "utag=" + tag + "&petinfo=%7B%22NikeName%22%3A%22n%22%2C%22Level%22%3A99%7D");
  EXPECT_EQ(saved.body, R"({"success":true})");
  EXPECT_NE(api.PetOf("u")->find(R"("NikeName":"n")"), std::string::npos);
  EXPECT_NE(api.PetOf("u")->find(R"("Level":1)"), std::string::npos);  // counters are the server's
  auto bad = api.Post("/", {{"m", "KestrinWorld"}, {"c", "Index"}, {"a", "setpetinfo"}},
                      "utag=" + tag + "&petinfo=%5B%5D");
  EXPECT_EQ(bad.body.find(R"("success":true)"), std::string::npos);
}

TEST(StandInPages, DownloadsAreOctetStreamsOfTheAskedSize) {
  standin::WebApi api("", nullptr);
  struct Case {
    const char* path;
    standin::Form query;
    int status;
    size_t size;
  };
  const Case cases[] = {
      {"/download/report.bin", {}, 200, 1536},
      {"/download/report.bin", {{"size", "0"}}, 200, 0},
      {"/download/report.bin", {{"size", "100000"}}, 200, 100000},
      {"/download/big.bin", {{"size", "999999999"}}, 200, 64u << 20},  // capped
      {"/download/report.bin", {{"size", "-5"}}, 404, 0},
      {"/download/report.bin", {{"size", "1e3"}}, 404, 0},
      {"/download/", {}, 404, 0},
      {"/download/a/b.bin", {}, 404, 0},
  };
  for (const auto& c : cases) {
    standin::Reply r = api.Get(c.path, c.query);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.status != 200) continue;
    EXPECT_EQ(r.contentType, "application/octet-stream") << c.path;
    EXPECT_EQ(r.body.size(), c.size) << c.path;
  }
  EXPECT_EQ(api.Get("/download/x.bin", {{"size", "10"}}).body, "Kestrin do");
}

// The stand-in program as its users start it: a free port, codes in a file,
// pages with the session tag, and a clean stop on SIGTERM.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include "webapi_server.h"

namespace {

// Runs the built program on port 0 with the given codes file and one account, reading its standard
// output through a pipe; the destructor stops it with SIGTERM when Stop was not called.
class StandInProcess {
 public:
  StandInProcess(const std::string& aCodes) {
    int out[2];
    // EXPECT, not ASSERT: the ASSERT macros need a function returning void, which a constructor is
    // not.
    EXPECT_EQ(pipe(out), 0);
    FPid = fork();
    if (FPid == 0) {
      // Only descriptor 1 keeps the child's write end; with the parent closing its own copy too,
      // ReadLine sees end of file once the program ends.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(KESTRIN_WEBAPI, KESTRIN_WEBAPI, "--port", "0", "--codes", aCodes.c_str(), "--account",
            "demo@kestrin.example=secret", static_cast<char*>(nullptr));
      // Reached only when exec fails; _exit skips the atexit handlers and stdio buffers copied
      // from the test process.
      _exit(127);
    }
    close(out[1]);
    FOut = fdopen(out[0], "r");
  }
  ~StandInProcess() {
    if (FPid > 0) Stop();
    if (FOut) fclose(FOut);
  }
  // Blocks until the program prints a line; the empty string on end of file, and a line longer
  // than 511 bytes comes back in pieces.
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
    // A program killed by the signal gives -1, so only an orderly stop after SIGTERM returns 0.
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
  // Port 0 lets the program pick, so the first line is the only way to learn the port.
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
  // Each code is printed as "code <mobile> <six digits>" and written to the codes file as
  // "<mobile> <code>"; both must carry the same number.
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
  // The session tag from the login reply is 32 lowercase hex digits.
  ASSERT_TRUE(std::regex_search(login->body, m, std::regex(R"x("utag":"([0-9a-f]{32})")x"))) << login->body;
  std::string tag = m[1];
  auto page = http.Get(("/Ks/Index/term?utag=" + tag + "&from=client").c_str());
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find(tag), std::string::npos);
  EXPECT_NE(page->body.find("已登录"), std::string::npos);
  // Logging out ends the session, so the same tag afterwards shows the logged-out state.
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
  // Any path not in the page table is 404.
  EXPECT_EQ(http.Get("/nothing/here")->status, 404);

  EXPECT_EQ(process.Stop(), 0);
}

TEST(StandInForms, DecodesPairsInOrder) {
  // "&&" yields no pair, "c" has no '=' and gets an empty value, and "%zz" and "%4" are malformed
  // escapes kept as they stand.
  standin::Pairs pairs = standin::ParsePairs("a=1&b=x+y%21&&c&d=%zz&e=%4");
  standin::Pairs expected = {{"a", "1"}, {"b", "x y!"}, {"c", ""}, {"d", "%zz"}, {"e", "%4"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(standin::HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST(StandInState, PetsBelongToSessions) {
  standin::WebApi api("", nullptr);
  api.AddAccount("u", "p");
  // The login takes the Base64 of the password in uPwd.
  auto login = api.Post("/index.php/Home/Login/userLogin", {}, "uName=u&uPwd=" + standin::Base64("p"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(login.body, m, std::regex(R"x("utag":"([0-9a-f]+)")x")));
  std::string tag = m[1];
  // The pet action is chosen by the m, c and a query fields on "/", while the tag and the
  // URL-encoded petinfo travel in the body.
  auto saved = api.Post("/", {{"m", "KestrinWorld"}, {"c", "Index"}, {"a", "setpetinfo"}},
                        "utag=" + tag + "&petinfo=%7B%22NikeName%22%3A%22n%22%2C%22Level%22%3A99%7D");
  EXPECT_EQ(saved.body, R"({"success":true})");
  ASSERT_TRUE(api.PetOf("u"));
  EXPECT_NE(api.PetOf("u")->find(R"("NikeName":"n")"), std::string::npos);
  EXPECT_NE(api.PetOf("u")->find(R"("Level":1)"), std::string::npos);  // counters are the server's
  // A second petinfo of another shape must not report success.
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
  // The body is the repeating text cut at the asked size, here its first ten bytes.
  EXPECT_EQ(api.Get("/download/x.bin", {{"size", "10"}}).body, "Kestrin do");
}

namespace {

// The query fields that route a POST on "/" to the pet action.
const standin::Form kSetPet = {{"m", "KestrinWorld"}, {"c", "Index"}, {"a", "setpetinfo"}};

// A session tag of account u (password p).
std::string LogIn(standin::WebApi& api) {
  // When the regex fails, m[1] is empty and the EXPECT above reports the reply.
  auto login = api.Post("/index.php/Home/Login/userLogin", {}, "uName=u&uPwd=" + standin::Base64("p"));
  std::smatch m;
  EXPECT_TRUE(std::regex_search(login.body, m, std::regex(R"x("utag":"([0-9a-f]+)")x"))) << login.body;
  return m[1];
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Only the permission bits; a failed stat leaves st zeroed and gives 0.
  return st.st_mode & 0777;
}

}  // namespace

TEST(StandInState, PetinfoNestedBeyondAnyStackIsAnsweredAndTheStateStays) {
  standin::WebApi api("", nullptr);
  api.AddAccount("u", "p");
  std::string tag = LogIn(api);
  // 200,000 levels are far deeper than a recursive parser could descend on a normal thread stack.
  constexpr size_t kDepth = 200000;
  const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
  struct Case {
    std::string petinfo;
    bool success;
  } cases[] = {
      {R"({"NikeName":"deep","x":)" + deep + "}", true},  // an object: its name is taken
      {std::string(kDepth, '['), false},                   // never closed
      {"{\"x\":" + std::string(kDepth, '{') , false},
  };
  // A deep object must still be taken by name, while unclosed input is refused without success.
  for (const Case& c : cases) {
    auto reply = api.Post("/", kSetPet, "utag=" + tag + "&petinfo=" + c.petinfo);
    EXPECT_EQ(reply.body.find(R"("success":true)") != std::string::npos, c.success) << reply.body;
  }
  ASSERT_TRUE(api.PetOf("u"));
  EXPECT_NE(api.PetOf("u")->find(R"("NikeName":"deep")"), std::string::npos);
  // The deep input must not end or replace the session.
  EXPECT_TRUE(api.IsSession(tag));
}

TEST(StandInState, InvalidUtf8IsRefusedAndNothingIsStored) {
  struct Case {
    const char* text;
    bool valid;
  } texts[] = {
      {"", true},
      {"plain", true},
      {"\xE4\xBD\xA0", true},          // 你
      {"\xF0\x9F\x98\x80", true},      // outside the BMP
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\x80", false},                 // a continuation byte alone
      {"\xC0\xAF", false},             // overlong
      {"\xE0\x80\xAF", false},         // overlong
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // beyond U+10FFFF
      {"\xE4\xBD", false},             // cut short
      {"\xE4\xBD" "a", false},         // cut short inside
      {"\xFF", false},
  };
  for (const Case& c : texts) EXPECT_EQ(standin::IsUtf8(c.text), c.valid) << c.text;

  standin::WebApi api("", nullptr);
  api.AddAccount("u", "p");
  std::string tag = LogIn(api);
  // The pet stored after login, against which every refused request is compared.
  const std::string before = *api.PetOf("u");
  for (const char* petinfo : {"%7B%22NikeName%22%3A%22%C3%28%22%7D", "%7B%22NikeName%22%3A%22%ED%A0%80%22%7D",
                              "%7B%22NikeName%22%3A%22%5Cud800%22%7D"}) {
    auto reply = api.Post("/", kSetPet, "utag=" + tag + "&petinfo=" + petinfo);
    EXPECT_EQ(reply.body.find(R"("success":true)"), std::string::npos) << petinfo;
  }
  EXPECT_EQ(*api.PetOf("u"), before);
  // A mobile number that is not UTF-8 gets 400 and no code is kept for it.
  auto reg = api.Post("/index.php/Home/Ajax/sendCheckCode", {}, "op=1&mobile=%FF%FE&utag=T");
  EXPECT_EQ(reg.status, 400);
  EXPECT_FALSE(api.CodeFor("\xFF\xFE"));
  // Invalid UTF-8 in a query field also gets 400, though the body is well formed.
  auto query = api.Post("/", {{"m", "KestrinWorld"}, {"c", "Index"}, {"a", "setpetinfo"}, {"x", "\xC3"}},
                        "utag=" + tag + "&petinfo=%7B%7D");
  EXPECT_EQ(query.status, 400);
}

TEST(StandInState, CodesFileIsPrivateWithOneRecordPerLine) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("kestrin-codes-dir-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string codes = dir + "/codes.txt";
  // A leftover codes.txt.tmp readable by others is planted first; the codes file that results must
  // still be 0600.
  std::ofstream(codes + ".tmp") << "left over\n";
  ::chmod((codes + ".tmp").c_str(), 0644);
  std::ostringstream log;
  standin::WebApi api(codes, &log);
  // Mobiles holding a line feed, carriage return, tab or DEL are refused with code "n".
  for (const char* name : {"a%0Acode%20x", "b%0Dc", "tab%09", "del%7F"}) {
    auto reply = api.Post("/index.php/Home/Ajax/sendCheckCode", {}, std::string("op=1&mobile=") + name + "&utag=T");
    EXPECT_NE(reply.body.find(R"("code":"n")"), std::string::npos) << name;
  }
  // A plain space is allowed, so "139 x" is a valid mobile.
  auto sent = api.Post("/index.php/Home/Ajax/sendCheckCode", {}, "op=1&mobile=139%20x&utag=T");
  EXPECT_EQ(sent.body, R"({"code":"y"})");
  EXPECT_EQ(Mode(codes), 0600u);
  std::ifstream file(codes);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(api.CodeFor("139 x"));
  // The file holds exactly one record line for the one accepted number.
  EXPECT_EQ(all, "139 x " + *api.CodeFor("139 x") + "\n");
  // A statistics record cannot add a line of its own to the log either.
  api.Post("/api/statistics/common", {}, "a=1\ncode 139 000000\r\\");
  std::string text = log.str();
  // Two lines: the code printed for "139 x" and the one statistics record.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  // Control bytes and the backslash appear in the log as \x followed by two hex digits, so the
  // record stays on one line.
  EXPECT_NE(text.find("stat delvor a=1\\x0acode 139 000000\\x0d\\x5c\n"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

namespace {

// A raw TCP connection to 127.0.0.1:port (tests of slow peers).
int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The descriptor is returned even when connect fails; the EXPECT records the failure.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

// Whether the server closed fd within aMs (EOF or a reset).
bool ClosedWithin(int fd, int aMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout or a poll error means the connection is not known to be closed.
  if (::poll(&p, 1, aMs) <= 0) return false;
  char c;
  // Readable with no byte (end of file) or an error (a reset) means closed; a byte of data means
  // it is still open.
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

TEST(StandInServer, BodiesBeyondTheLimitGetA413SayingWhy) {
  standin::WebApi api("", nullptr);
  standin::WebApiServer server(api);
  int port = server.Start(0);
  ASSERT_GT(port, 0);
  httplib::Client http("127.0.0.1", port);
  const size_t limit = standin::WebApiServer::kMaxBodyBytes;
  for (const char* type : {"application/x-www-form-urlencoded", "text/plain", "application/json"}) {
    // "account=" is 8 bytes, so this body is limit + 8 bytes, just over the limit, for each
    // content type.
    auto over = http.Post("/index.php/Home/Ajax/checkAccount_Exists?", "account=" + std::string(limit, 'a'), type);
    ASSERT_TRUE(over) << type;
    EXPECT_EQ(over->status, 413) << type;
    EXPECT_NE(over->body.find("larger than " + std::to_string(limit) + " bytes"), std::string::npos) << type;
    // limit - 8 letters plus "account=" is exactly limit bytes, which must still be taken.
    auto within = http.Post("/index.php/Home/Ajax/checkAccount_Exists?", "account=" + std::string(limit - 8, 'a'), type);
    ASSERT_TRUE(within) << type;
    EXPECT_EQ(within->status, 200) << type;
  }
  // The server's 404 body is NotFound()'s.
  EXPECT_EQ(http.Get("/nothing")->body, standin::NotFound().body);
}

TEST(StandInServer, SlowPeersNeitherKeepTheirConnectionsNorStarveOthers) {
  standin::WebApi api("", nullptr);
  api.AddAccount("u", "p");
  standin::WebApiServer server(api);
  int port = server.Start(0);
  ASSERT_GT(port, 0);
  // More stalled peers than a small pool of workers has.
  std::vector<int> stalled;
  // 24 peers each send one byte and then stall.
  for (int i = 0; i < 24; ++i) {
    stalled.push_back(Connect(port));
    ASSERT_EQ(::send(stalled.back(), "P", 1, MSG_NOSIGNAL), 1);
  }
  httplib::Client http("127.0.0.1", port);
  http.set_connection_timeout(3);
  http.set_read_timeout(3);
  // A normal request must still be answered within the 3 s timeouts while the stalled peers hold
  // connections.
  auto exists = http.Post("/index.php/Home/Ajax/checkAccount_Exists?", "account=u", "application/x-www-form-urlencoded");
  ASSERT_TRUE(exists) << httplib::to_string(exists.error());
  EXPECT_EQ(exists->body, R"({"success":true})");

  // A peer that drips one byte every 3 s is dropped at its first pause.
  int drip = Connect(port);
  bool closed = false;
  const char* head = "POST / HTTP/1.1\r\n";
  // At most five bytes of the request line, one at a time, each followed by a wait of up to 3 s
  // for the server to close.
  for (int i = 0; i < 5 && !closed; ++i) {
    // A failed send means the server already reset the connection.
    if (::send(drip, head + i, 1, MSG_NOSIGNAL) != 1) {
      closed = true;  // reset by the server
      break;
    }
    closed = ClosedWithin(drip, 3000);
  }
  EXPECT_TRUE(closed);
  ::close(drip);
  for (int fd : stalled) ::close(fd);
}

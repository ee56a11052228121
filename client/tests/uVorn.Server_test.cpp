// HTTP access: form bodies and encoding, error codes with their exception
// information, the retry loop as the server sees it, redirect refusal,
// uploads, downloads and the masks in the debug log.
#include "uVorn.Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "http/HttpExchange.h"
#include "kestrin_test.h"
#include "local_http_server.h"
#include "rtl/ProgramEnd.h"
#include "uVorn.Error.ErrorCode.h"

using namespace std::chrono;
using testing_support::LocalHttpServer;
using namespace uVornServerDetail;

namespace {

// Handlers run on the server's threads, so every record is taken under the mutex. times holds
// arrival moments for measuring retry pauses, and the three string lists hold the request's parts
// in arrival order.
struct Seen {
  std::mutex lock;
  std::vector<steady_clock::time_point> times;
  std::vector<std::string> bodies;
  std::vector<std::string> methods;
  std::vector<std::string> contentTypes;
  void Add(const httplib::Request& req) {
    std::lock_guard g(lock);
    times.push_back(steady_clock::now());
    bodies.push_back(req.body);
    methods.push_back(req.method);
    contentTypes.push_back(req.get_header_value("Content-Type"));
  }
  size_t Count() {
    std::lock_guard g(lock);
    return times.size();
  }
};

// Sets status and body in one call; the content type is JSON unless another is given.
void Reply(httplib::Response& res, int status, const std::string& body, const char* type = "application/json") {
  res.status = status;
  res.set_content(body, type);
}

}  // namespace

// Letters, digits and !$'()*-.@_ pass unchanged, and a space becomes '+'. Every other byte becomes
// % and two uppercase hex digits, byte by byte of the UTF-8 form, so "cHc+/=" becomes
// "cHc%2B%2F%3D".
TEST(UrlEncode, EncodesByTheClientsCharacterSet) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"!$'()*-.@_", "!$'()*-.@_"},
      {"a b", "a+b"},
      {"cHc+/=", "cHc%2B%2F%3D"},
      {"&=?#%~:/,;\"<>", "%26%3D%3F%23%25%7E%3A%2F%2C%3B%22%3C%3E"},
      {"\xE4\xBD\xA0", "%E4%BD%A0"},  // 你
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},  // outside the BMP: its UTF-8 bytes
      {"\t\n", "%09%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

// The list holds key and value by turns; a trailing key without a value is dropped. Keys go out as
// they are ("n m"), while values are encoded ("x y" becomes "x+y"), and an empty value still gives
// "k=". The masked form replaces the values of uPwd, utag and code with six stars.
TEST(FormBody, JoinsCompletePairsAndEncodesOnlyValues) {
  EXPECT_EQ(FormBody({}), "");
  EXPECT_EQ(FormBody({"a"}), "");
  EXPECT_EQ(FormBody({"a", "1", "b"}), "a=1");
  EXPECT_EQ(FormBody({"n m", "x y", "k", ""}), "n m=x+y&k=");
  EXPECT_EQ(MaskedFormBody({"uName", "a@b.c", "uPwd", "cHc=", "utag", "T", "code", "123456", "op", "1"}),
            "uName=a@b.c&uPwd=******&utag=******&code=******&op=1");
}

TEST(MaskReplyText, HidesTokensAndTagsWhereverTheyStand) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"rs":"y","term_token":"abc","uid":"7"})", R"({"rs":"y","term_token":"******","uid":"7"})"},
      {R"({"utag" : "x\"y", "a":1})", R"({"utag" : "******", "a":1})"},
      {R"({"term_token":12345})", R"({"term_token":"******"})"},
      {R"({"d":{"utag":"t1"},"term_token":"t2"})", R"({"d":{"utag":"******"},"term_token":"******"})"},
      {R"(["utag","term_token"])", R"(["utag","term_token"])"},
      {R"({"term_token":"unterminated)", R"({"term_token":"******")"},
      {"plain text", "plain text"},
      // Keys however they are spelled; key-like text inside a value is no key.
      {R"({"\u0075tag":"a","term\u005Ftoken":"b"})", R"({"\u0075tag":"******","term\u005Ftoken":"******"})"},
      {R"({"x":"\"utag\":\"v\"","utag":{"a":[1,"}"]},"n":1})", R"({"x":"\"utag\":\"v\"","utag":"******","n":1})"},
      {R"({"ut\u00e4g":"kept","\u0000utag":"kept"})", R"({"ut\u00e4g":"kept","\u0000utag":"kept"})"},
      {R"({"utag":[1,2)", R"({"utag":"******")"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskReplyText(c.in), c.out) << c.in;
}

TEST(MaskReplyText, AReplyOfManyMembersIsScannedOnce) {
  // Many tags and one token at the very end: each key is searched through
  // the text once, not once per member (a hostile reply would stall the log).
  constexpr int kMembers = 40000;
  // Builds 40000 utag members with distinct values and their masked forms side by side; the final
  // member is the only term_token.
  std::string in = "{", out = "{";
  for (int i = 0; i < kMembers; ++i) {
    in += R"("utag":"t)" + std::to_string(i) + R"(",)";
    out += R"("utag":"******",)";
  }
  in += R"("term_token":"secret"})";
  out += R"("term_token":"******"})";
  EXPECT_EQ(MaskReplyText(in), out);
}

// Only query fields are masked. A field name is matched after percent-decoding, so %75tag counts
// as utag, and its value runs to the next raw '&' or '#'. An encoded %26 inside the value stays
// part of it. Names that merely contain utag, fields with no '=', paths with no '?' and the
// fragment are left as they are.
TEST(MaskedAddress, HidesCredentialFieldsOfTheQuery) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"http://h/Ks/Index/term?utag=9F3A-b&from=client", "http://h/Ks/Index/term?utag=******&from=client"},
      {"http://h/p?a=1&term_token=t&uPwd=cHc%3D&code=123456", "http://h/p?a=1&term_token=******&uPwd=******&code=******"},
      // The name however it is encoded; a value of several encoded bytes.
      {"http://h/p?%75tag=a%26from%3Devil+b&from=client", "http://h/p?%75tag=******&from=client"},
      {"http://h/p?from=client&utag=#utag=x", "http://h/p?from=client&utag=******#utag=x"},
      // Names that only look alike, fields without a value, no query.
      {"http://h/p?xutag=1&utag_=2&utag&=3&", "http://h/p?xutag=1&utag_=2&utag&=3&"},
      {"http://h/utag=1", "http://h/utag=1"},
      {"http://h/p?", "http://h/p?"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskedAddress(c.in), c.out) << c.in;
}

// Text up to kLogExcerptBytes is kept whole. Longer text is cut on a UTF-8 character boundary and
// followed by "... (N bytes in all)", where N is the length before the cut.
TEST(LogExcerpt, LongTextsAreCutOnACharacterWithTheirLength) {
  EXPECT_EQ(LogExcerpt("short"), "short");
  std::string exact(kLogExcerptBytes, 'a');
  EXPECT_EQ(LogExcerpt(exact), exact);
  // A three-byte character straddling the limit is left out whole.
  std::string text = std::string(kLogExcerptBytes - 1, 'a') + "\xE4\xBD\xA0" + "tail";
  // The three-byte character would need bytes two and three past the limit, so the cut stops just
  // before it, at kLogExcerptBytes - 1 bytes.
  EXPECT_EQ(LogExcerpt(text), std::string(kLogExcerptBytes - 1, 'a') + "... (" + std::to_string(text.size()) +
                                  " bytes in all)");
}

// A '/' is added only when the URL is not empty and does not already end in one.
TEST(ServerAccess, ActionUrlGainsOneTrailingSlash) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"http://h/x", "http://h/x/"}, {"http://h/", "http://h/"},
               {"https://h/api/statistics/common", "https://h/api/statistics/common/"}};
  TServerAccess access;
  for (const Case& c : cases) {
    access.SetActionUrl(c.in);
    EXPECT_EQ(access.ActionUrl(), c.out) << c.in;
  }
}

TEST(ServerAccess, PostsTheFormWithItsHeaders) {
  Seen seen;
  std::string cacheControl, path;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
      seen.Add(req);
      cacheControl = req.get_header_value("Cache-Control");
      path = req.target;
      Reply(res, 200, R"({"ok":true})");
    });
  });
  TServerAccess access;
  access.SetActionUrl(server.Url("/base"));
  IError error;
  // The arguments are the action appended to the action URL, the key/value list, a time-out in
  // seconds and the error slot. The odd trailing "odd" is dropped from the body, and the '+', '/'
  // and '=' in the password are percent-encoded.
  auto json = access.JsonHttpQuery("", {"uPwd", "a+/=", "name", "小 明", "odd"}, 5, &error);
  ASSERT_TRUE(json);
  EXPECT_FALSE(error);
  EXPECT_EQ(path, "/base/");
  EXPECT_EQ(seen.bodies.at(0), "uPwd=a%2B%2F%3D&name=%E5%B0%8F+%E6%98%8E");
  EXPECT_EQ(seen.contentTypes.at(0), "application/x-www-form-urlencoded");
  EXPECT_EQ(cacheControl, "no-cache");

  // A query-string action is appended directly after the slash. An empty body still goes out as a
  // form with the same content type.
  ASSERT_TRUE(access.JsonHttpQuery("?m=a&c=b", {}, 5, &error));
  EXPECT_EQ(path, "/base/?m=a&c=b");
  EXPECT_EQ(seen.bodies.at(1), "");
  EXPECT_EQ(seen.contentTypes.at(1), "application/x-www-form-urlencoded");
}

// Replies and what the JSON and string queries make of them.
TEST(ServerAccess, RepliesThatAreNotJsonObjects) {
  struct Case {
    const char* path;
    int status;
    std::string body;
    bool json;            // JsonHttpQuery gives an object
    uint32_t jsonError;   // its error code, 0 for none
    bool text;            // StringHttpQuery succeeds
    uint32_t textError;
  } cases[] = {
      {"/object", 200, R"({"a":1})", true, 0, true, 0},
      {"/empty", 200, "", false, ERR_SERVER_NOT_JSON, true, 0},
      {"/html", 200, "<HTML><body>x</body></html>", false, ERR_SERVER_NOT_JSON, true, 0},
      {"/array", 200, "[1,2]", false, ERR_SERVER_NOT_JSON, true, 0},
      {"/string", 200, "\"s\"", false, ERR_SERVER_NOT_JSON, true, 0},
      {"/garbage", 200, "{not json", false, ERR_SERVER_NOT_JSON, true, 0},
      {"/created", 201, R"({"a":1})", false, ERR_SERVER, false, ERR_SERVER},
  };
  LocalHttpServer server([&](httplib::Server& s) {
    for (const Case& c : cases)
      s.Post(c.path, [&c](const httplib::Request&, httplib::Response& res) { Reply(res, c.status, c.body); });
  });
  TServerAccess access;
  access.SetActionUrl(server.Url());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    IError jsonError;
    // Skipping the path's leading '/' gives the action, because the action URL already ends in
    // one.
    auto json = access.JsonHttpQuery(std::string(c.path + 1), {}, 5, &jsonError);
    EXPECT_EQ(bool(json), c.json);
    EXPECT_EQ(jsonError ? jsonError->Code() : 0u, c.jsonError);
    // A 200 reply that is not a JSON object yields ERR_SERVER_NOT_JSON with no exception info.
    if (jsonError) { EXPECT_EQ(jsonError->Error(), nullptr); }
    IError textError;
    std::string text = "stale";
    EXPECT_EQ(access.StringHttpQueryByAction(c.path + 1, {}, 5, nullptr, text, &textError), c.text);
    EXPECT_EQ(textError ? textError->Code() : 0u, c.textError);
    // The string query returns the body for any 200 reply, even an empty or non-JSON one. On
    // failure it sets text to "", so the stale value never survives; a 201 reply fails both
    // queries with ERR_SERVER.
    EXPECT_EQ(text, c.text ? c.body : "");
    // Without a slot the result alone tells.
    EXPECT_EQ(bool(access.JsonHttpQuery(std::string(c.path + 1), {}, 5)), c.json);
  }
}

TEST(ServerAccess, IgnoringTheResponseCodeReturnsTheReply) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Post("/nc", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  });
  TServerAccess access;
  IError error;
  // With the flag set to true, a 204 reply comes back as a result holding its status. The overload
  // without the flag treats 204 as a failure with ERR_SERVER.
  auto reply = access.HttpQuery(server.Url("/nc"), {}, 5, true, &error);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->ResponseCode(), 204);
  EXPECT_FALSE(error);
  EXPECT_FALSE(access.HttpQuery(server.Url("/nc"), {}, 5, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER);
}

TEST(ServerAccess, ServerErrorsAreRetriedFourTimesWithPauses) {
  Seen seen;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/fail", [&](const httplib::Request& req, httplib::Response& res) {
      seen.Add(req);
      Reply(res, 500, "oops", "text/plain");
    });
  });
  TServerAccess access;
  IError error;
  EXPECT_FALSE(access.HttpQuery(server.Url("/fail"), {"a", "1"}, 10, &error));
  // Four attempts in all. Each pause between arrivals is at least kRetryPauseMs and less than 1.5
  // s longer than that.
  ASSERT_EQ(seen.Count(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    auto pause = duration_cast<milliseconds>(seen.times[i] - seen.times[i - 1]).count();
    EXPECT_GE(pause, kRetryPauseMs) << i;
    EXPECT_LT(pause, kRetryPauseMs + 1500) << i;
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER);
  ASSERT_TRUE(error->Error());
  // The error keeps the exception info of the last attempt, whose message contains the status
  // number.
  EXPECT_EQ(error->Error()->ExceptionClassName(), "EIdHTTPProtocolException");
  EXPECT_NE(error->Error()->ExceptionMessage().find("500"), std::string::npos);
}

TEST(ServerAccess, RefusedConnectionsEndWithTheFourthAttemptsError) {
  TServerAccess access;
  IError error;
  auto start = steady_clock::now();
  std::string url = "http://127.0.0.1:" + std::to_string(testing_support::RefusingPort()) + "/";
  EXPECT_FALSE(access.JsonHttpQueryByUrl(url, {}, 5, &error));
  // Four refused attempts mean three pauses, so the call lasts at least 3 * kRetryPauseMs.
  EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 3 * kRetryPauseMs);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER);
  ASSERT_TRUE(error->Error());
  EXPECT_FALSE(error->Error()->ExceptionMessage().empty());
}

TEST(ServerAccess, SecondAttemptSucceedsAndTheFirstErrorStays) {
  std::atomic<int> calls{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/flaky", [&](const httplib::Request&, httplib::Response& res) {
      if (calls++ == 0) return Reply(res, 503, "busy", "text/plain");
      Reply(res, 200, R"({"ok":1})");
    });
  });
  TServerAccess access;
  IError error;
  auto json = access.JsonHttpQueryByUrl(server.Url("/flaky"), {}, 10, &error);
  ASSERT_TRUE(json);
  EXPECT_EQ(calls.load(), 2);
  ASSERT_TRUE(error);
  // The second attempt succeeds, yet the error from the first 503 stays in the slot. A caller has
  // to judge success by the result, not by whether the slot is empty.
  EXPECT_EQ(error->Code(), ERR_SERVER);
}

TEST(ServerAccess, ReadTimeOutEndsTheRequestWithoutAnotherAttempt) {
  std::atomic<int> calls{0};
  LocalHttpServer* self = nullptr;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/slow", [&](const httplib::Request&, httplib::Response& res) {
      ++calls;
      testing_support::SleepUnless(self->Stopping, 4000);
      Reply(res, 200, "{}");
    });
  });
  // The handler reads self only while serving a request, and requests start only after this point.
  // Stopping cuts the 4 s sleep short when the server shuts down.
  self = &server;
  TServerAccess access;
  IError error;
  auto start = steady_clock::now();
  EXPECT_FALSE(access.JsonHttpQueryByUrl(server.Url("/slow"), {}, 1, &error));
  auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
  EXPECT_GE(took, 900);
  EXPECT_LT(took, 3900);
  // With a 1 s budget against a 4 s reply the call ends after about one second, on the first
  // attempt, with ERR_SERVER_TIMEOUT.
  EXPECT_EQ(calls.load(), 1);  // the time budget was spent by the first attempt
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER_TIMEOUT);

  // One attempt alone keeps the exception's class name.
  IError once;
  // HttpQueryOnce makes a single attempt with the flag at false, and keeps EIdReadTimeout as the
  // class name with an empty message.
  EXPECT_FALSE(access.HttpQueryOnce(server.Url("/slow"), {}, 1, false, &once));
  ASSERT_TRUE(once && once->Error());
  EXPECT_EQ(once->Code(), ERR_SERVER_TIMEOUT);
  EXPECT_EQ(once->Error()->ExceptionClassName(), "EIdReadTimeout");
  EXPECT_EQ(once->Message(), "");
}

// The program's end cuts a request under way off, tries no further
// attempt, and fails every later one at once without a connection; then no
// exchange is left inside libcurl.
TEST(ServerAccess, TheProgramsEndCutsRequestsOff) {
  std::atomic<int> calls{0};
  LocalHttpServer* self = nullptr;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/silent", [&](const httplib::Request&, httplib::Response& res) {
      ++calls;
      testing_support::SleepUnless(self->Stopping, 30000);
      Reply(res, 200, "{}");
    });
  });
  self = &server;
  TServerAccess access;
  std::atomic<bool> done{false};
  IError error;
  milliseconds took{0};
  std::thread request([&] {
    const auto start = steady_clock::now();
    EXPECT_FALSE(access.JsonHttpQueryByUrl(server.Url("/silent"), {}, 20, &error));
    took = duration_cast<milliseconds>(steady_clock::now() - start);
    done = true;
  });
  // Waits until the server has the request, so the program end cuts off a request that is in
  // flight rather than one not yet sent.
  ASSERT_TRUE(kestrin::test::Eventually([&] { return calls.load() == 1; }));
  EXPECT_FALSE(done.load());
  kestrin::platform::BeginProgramEnd();
  request.join();
  // No exchange is left inside libcurl once the cut-off request has returned.
  EXPECT_TRUE(kestrin::platform::WaitForHttpExchangesToEnd(steady_clock::now()));
  EXPECT_LT(took, milliseconds(10000));  // half its time-out, even on a loaded machine
  EXPECT_EQ(calls.load(), 1);            // and no second attempt
  ASSERT_TRUE(error && error->Error());
  EXPECT_EQ(error->Error()->ExceptionMessage(), kestrin::platform::kHttpCutOffMessage);

  IError later;
  // After the program end a new request fails at once, with the same message and without reaching
  // the server: the call count stays at 1.
  EXPECT_FALSE(access.JsonHttpQueryByUrl(server.Url("/silent"), {}, 20, &later));
  EXPECT_EQ(calls.load(), 1);
  ASSERT_TRUE(later && later->Error());
  EXPECT_EQ(later->Error()->ExceptionMessage(), kestrin::platform::kHttpCutOffMessage);
  // Undoing the program end lets later tests send requests again.
  kestrin::platform::ResetProgramEndForTesting();
}

TEST(ServerAccess, ADrippingReplyCannotOutliveTheBudgetByMoreThanOneAttempt) {
  // Headers at once, then one byte every half second: the read time-out
  // alone never fires, and the request used to hang for as long as the drip.
  std::atomic<int> calls{0};
  LocalHttpServer* self = nullptr;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/drip", [&](const httplib::Request&, httplib::Response& res) {
      ++calls;
      // The reply announces 60 bytes and sends one space every half second, and stops once the
      // server is stopping. A full reply would take about 30 s.
      res.set_content_provider(60, "application/json", [&](size_t, size_t, httplib::DataSink& sink) {
        testing_support::SleepUnless(self->Stopping, 500);
        return !self->Stopping && sink.write(" ", 1);
      });
    });
  });
  self = &server;
  TServerAccess access;
  constexpr int kTimeOut = 2;
  IError error;
  auto start = steady_clock::now();
  EXPECT_FALSE(access.JsonHttpQueryByUrl(server.Url("/drip"), {}, kTimeOut, &error));
  auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
  // With a 2 s budget the call ends after at least 1900 ms and before 10000 ms (2 * 2000 + 6000),
  // after at most two attempts.
  EXPECT_GE(took, kTimeOut * 1000 - 100);
  // The budget plus one attempt, with room for a loaded machine; an attempt
  // may end a moment before the budget, so a second one may start.
  EXPECT_LT(took, 2 * kTimeOut * 1000 + 6000);
  EXPECT_LE(calls.load(), 2);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Code(), ERR_SERVER_TIMEOUT);

  IError once;
  EXPECT_FALSE(access.HttpQueryOnce(server.Url("/drip"), {}, kTimeOut, false, &once));
  ASSERT_TRUE(once && once->Error());
  EXPECT_EQ(once->Code(), ERR_SERVER_TIMEOUT);
  EXPECT_EQ(once->Error()->ExceptionClassName(), "EIdReadTimeout");
}

TEST(ServerAccess, RedirectsStayOnTheOriginOrGoToHttpsWithoutTheBody) {
  Seen other;
  LocalHttpServer elsewhere([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      other.Add(req);
      Reply(res, 200, "{}");
    });
    s.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
      other.Add(req);
      Reply(res, 200, "{}");
    });
  });
  Seen same;
  // The https target is a refusing port, so a followed redirect would fail as a connection error.
  // The class name ERedirectRefused shows that the redirect itself was refused.
  std::string https307 = "https://127.0.0.1:" + std::to_string(testing_support::RefusingPort()) + "/x";
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/to-http-elsewhere", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(elsewhere.Url("/steal"), 302);
    });
    s.Post("/keep-post", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/target", 307);
    });
    s.Post("/see-other", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/target", 303);
    });
    s.Post("/repost-to-https", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(https307, 307);
    });
    s.Post("/target", [&](const httplib::Request& req, httplib::Response& res) {
      same.Add(req);
      Reply(res, 200, R"({"at":"target"})");
    });
    s.Get("/target", [&](const httplib::Request& req, httplib::Response& res) {
      same.Add(req);
      Reply(res, 200, R"({"at":"target"})");
    });
  });
  TServerAccess access;
  access.SetActionUrl(server.Url());
  std::vector<std::string> login = {"uName", "u", "uPwd", "secret"};

  IError error;
  // A 302 to plain http on another origin is refused, and the other server never sees the login
  // form.
  EXPECT_FALSE(access.JsonHttpQuery("to-http-elsewhere", login, 5, &error));
  ASSERT_TRUE(error && error->Error());
  EXPECT_EQ(error->Code(), ERR_SERVER);
  EXPECT_EQ(error->Error()->ExceptionClassName(), "ERedirectRefused");
  EXPECT_EQ(other.Count(), 0u);

  // Clears the slot so the next check does not see the error that is still held from the first
  // redirect.
  error = nullptr;
  // A 307 to https would send the POST body again, so it is refused as well.
  EXPECT_FALSE(access.JsonHttpQuery("repost-to-https", login, 5, &error));
  ASSERT_TRUE(error && error->Error());
  EXPECT_EQ(error->Error()->ExceptionClassName(), "ERedirectRefused");

  // A 307 on the same origin repeats the POST with the same body.
  ASSERT_TRUE(access.JsonHttpQuery("keep-post", login, 5));
  ASSERT_EQ(same.Count(), 1u);
  EXPECT_EQ(same.methods[0], "POST");
  EXPECT_EQ(same.bodies[0], "uName=u&uPwd=secret");

  // A 303 on the same origin is followed as a GET without a body.
  ASSERT_TRUE(access.JsonHttpQuery("see-other", login, 5));
  ASSERT_EQ(same.Count(), 2u);
  EXPECT_EQ(same.methods[1], "GET");
  EXPECT_EQ(same.bodies[1], "");
}

TEST(ServerAccess, DebugLogMasksCredentials) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Post(".*", [](const httplib::Request&, httplib::Response& res) {
      Reply(res, 200, R"({"rs":"y","utag":"SESSION-TAG","uid":"42","term_token":"TOKEN-123"})");
    });
  });
  TServerAccess access;
  access.SetActionUrl(server.Url());
  testing_support::LogCapture log;
  ASSERT_TRUE(access.JsonHttpQuery("index.php/Home/Login/userLogin?",
                                   {"op", "1", "uName", "me@x.cn", "uPwd", "U2VjcmV0", "utag", "CLIENT-TAG"}, 5));
  std::string all = log.All();
  // The logged request is the address, then '&', then the masked form body; password and tag show
  // only stars.
  EXPECT_NE(all.find("userLogin?&op=1&uName=me@x.cn&uPwd=******&utag=******"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("uid":"42")"), std::string::npos) << all;
  // None of the four secrets may appear anywhere in the log: not the password or tag sent, and not
  // the reply's utag or term_token.
  for (const char* secret : {"U2VjcmV0", "CLIENT-TAG", "SESSION-TAG", "TOKEN-123"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
}

TEST(ServerAccess, AHugeReplyIsLoggedAsAnExcerpt) {
  // A reply beyond the log file's 10 MB limit used to be written as one line.
  const std::string body = R"({"utag":"SESSION","big":")" + std::string(12 << 20, 'x') + "\"}";
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post(".*", [&](const httplib::Request&, httplib::Response& res) { Reply(res, 200, body); });
  });
  TServerAccess access;
  testing_support::LogCapture log;
  IError error;
  auto json = access.JsonHttpQueryByUrl(server.Url("/big"), {"a", "1"}, 10, &error);
  ASSERT_TRUE(json) << (error ? error->Code() : 0) << (error && error->Error() ? error->Error()->ExceptionMessage() : "");
  std::vector<std::string> lines = log.Lines();
  // One line for the request and one for the reply, each cut down to about kLogExcerptBytes.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_LT(line.size(), kLogExcerptBytes + 200);
  // The reply is masked before it is cut, so the excerpt begins with the masked utag.
  EXPECT_NE(lines[1].find(R"({"utag":"******","big":"xxx)"), std::string::npos);
  // The count is the masked text's length: "SESSION" with its quotes is 9 bytes and the masked
  // value with its quotes is 8, so the total is body.size() - 7 + 6.
  EXPECT_NE(lines[1].find("(" + std::to_string(body.size() - 7 + 6) + " bytes in all)"), std::string::npos)
      << lines[1].substr(lines[1].size() - 100);
}

TEST(ServerAccess, UploadSendsOneFilePart) {
  std::string field, fileName, content;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/up", [&](const httplib::Request& req, httplib::Response& res) {
      if (req.has_file("file")) {
        auto f = req.get_file_value("file");
        field = f.name;
        fileName = f.filename;
        content = f.content;
      }
      Reply(res, 200, R"({"saved":true})");
    });
    s.Post("/up-html", [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, "<html>", "text/html"); });
    s.Post("/up-fail", [](const httplib::Request&, httplib::Response& res) { Reply(res, 500, "x", "text/plain"); });
  });
  TServerAccess access;
  access.SetActionUrl(server.Url());
  // Fourteen bytes including a NUL byte; the received content must match them all, so nothing
  // stops at the zero.
  std::istringstream data(std::string("bytes\0and more", 14));
  IError error;
  // The stream goes out as a single multipart part named "file", and the UTF-8 file name is kept
  // as given.
  auto json = access.JsonUpload("up", "名.txt", data, 5, &error);
  ASSERT_TRUE(json);
  EXPECT_EQ(field, "file");
  EXPECT_EQ(fileName, "名.txt");
  EXPECT_EQ(content, std::string("bytes\0and more", 14));

  std::istringstream again("x");
  EXPECT_FALSE(access.JsonUpload("up-html", "a", again, 5, &error));
  // An HTML reply gives ERR_SERVER_NOT_JSON, and a 500 gives ERR_SERVER, just as for form queries.
  EXPECT_EQ(error->Code(), ERR_SERVER_NOT_JSON);
  error = nullptr;
  std::istringstream third("x");
  EXPECT_FALSE(access.JsonUpload("up-fail", "a", third, 5, &error));
  EXPECT_EQ(error->Code(), ERR_SERVER);

  // For the overload that takes a path, a file that cannot be opened throws Exception instead of
  // being reported through the error slot.
  EXPECT_THROW(access.JsonUpload("up", "", std::string("/nonexistent/file"), 5, &error), Exception);
}

TEST(ServerAccess, DownloadStatusesAndFileName) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/file", [](const httplib::Request& req, httplib::Response& res) {
      // The quotes around the name are part of what FileName returns.
      res.set_header("Content-Disposition", "attachment; filename=\"a b.txt\"");
      // The handler echoes the Accept-Language header, so the body checks that the download sends
      // zh-cn.
      Reply(res, 200, req.get_header_value("Accept-Language"), "application/octet-stream");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { Reply(res, 404, "no", "text/plain"); });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) { Reply(res, 500, "no", "text/plain"); });
  });
  TServerAccess access;
  IError error;
  auto reply = access.Download(server.Url("/file"), 5, &error);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->FileName(), "\"a b.txt\"");
  EXPECT_EQ(reply->AsString(nullptr), "zh-cn");
  auto stream = reply->AsStream();
  std::string read((std::istreambuf_iterator<char>(stream->O())), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, "zh-cn");
  // The body can be taken as a stream only once; a second AsStream throws.
  EXPECT_THROW(reply->AsStream(), Exception);

  struct Case {
    const char* path;
    uint32_t code;
  } cases[] = {{"/missing", ERR_SERVER_NOT_FOUND}, {"/broken", ERR_SERVER_STATUS}};
  for (const Case& c : cases) {
    error = nullptr;
    EXPECT_FALSE(access.StreamDownload(server.Url(c.path), 5, &error)) << c.path;
    ASSERT_TRUE(error) << c.path;
    EXPECT_EQ(error->Code(), c.code) << c.path;
  }
  error = nullptr;
  EXPECT_FALSE(access.Download("http://127.0.0.1:" + std::to_string(testing_support::RefusingPort()) + "/", 5, &error));
  ASSERT_TRUE(error && error->Error());
  EXPECT_EQ(error->Code(), ERR_SERVER);
}

TEST(HttpQueryResult, FileNameAndTextDecoding) {
  THttpQueryResult result;
  result.SetFileName("attachment; filename=x.zip; size=3");
  // Everything after "filename=" is kept, including any parameters that follow it. A header
  // without "filename=" gives an empty name.
  EXPECT_EQ(result.FileName(), "x.zip; size=3");
  result.SetFileName("inline");
  EXPECT_EQ(result.FileName(), "");
  result.SetFileName("filename=" + std::string(20000, 'a'));
  // A name of 20000 bytes is cut to 10000.
  EXPECT_EQ(result.FileName().size(), 10000u);
  EXPECT_EQ(TEncoding::UTF8()->GetString("ok \xE4\xBD\xA0"), "ok \xE4\xBD\xA0");
  // Each invalid byte becomes U+FFFD (EF BF BD): the lone FF gives one, and the two bytes of the
  // overlong C0 AF give two.
  EXPECT_EQ(TEncoding::UTF8()->GetString("a\xFF" "b\xC0\xAF"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

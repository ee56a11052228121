/*
 * Tests the wire format and the window-message endpoint, which runs over Unix sockets placed under
 * a temporary XDG_RUNTIME_DIR. Each fixture test makes the one shared QCoreApplication, points the
 * runtime directory at its own temp dir, and listens under a caption with handlers that record
 * what arrives. Send, post and activate block, so they run on a worker thread while the main
 * thread drives the event loop through RunUntil, because the endpoint's handlers only run while
 * that loop runs. Other tests use raw sockets, a forked child or lowered descriptor limits to
 * check framing, connection caps, peer checks and the program-end cut-off.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>
#include <optional>

#include "rtl/ProgramEnd.h"
#include "winmsg/WindowMessages.h"
#include "kestrin_test.h"
#include "kestrin_test_qt.h"

namespace fs = std::filesystem;
using namespace kestrin::platform;

namespace {

// Built once and never deleted, so every test in the binary shares one application; argc and argv
// are static because QCoreApplication keeps references to them for its whole life.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "window_messages_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until aDone() or the bound has passed.
bool RunUntil(const std::function<bool()>& aDone, int aMs = 5000) {
  // Returns true only if aDone became true within aMs milliseconds.
  return kestrin::test::RunEventsUntil(aDone, aMs);
}

// Raw connection that writes aBytes and returns what comes back until close.
std::string RawExchange(const std::string& aPath, const std::string& aBytes) {
  // Uses a plain socket rather than the library, so tests can send arbitrary bytes; the result is
  // empty if the endpoint closes without writing a reply.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, aPath.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    // A distinct marker string that no reply frame can equal, so a test can tell a failed connect
    // from an empty answer.
    return "connect failed";
  }
  // A peer that is refused may close first: no SIGPIPE for the writer.
  (void)!::send(fd, aBytes.data(), aBytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string out;
  char buf[64];
  // Reads until end of stream, which comes only when the endpoint closes its side.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

class WindowMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes sure the application exists before any endpoint is created.
    App();
    // Redirects the runtime directory, so socket files land under FDir/kestrin and tests never
    // touch the real one.
    FRunDir.emplace("XDG_RUNTIME_DIR", FDir);
  }

  // An endpoint that records what it receives and answers sends with aResult.
  std::unique_ptr<WindowEndpoint> Listen(const std::string& aCaption, std::int64_t aResult = 0) {
    WindowEndpoint::Handlers h;
    // Every send to this endpoint gets aResult back, and every message is appended to FMessages.
    h.OnMessage = [this, aResult](const WindowMessage& m) {
      FMessages.push_back(m);
      return aResult;
    };
    h.OnActivate = [this](std::uint32_t aFlags) { FActivations.push_back(aFlags); };
    std::string error;
    auto endpoint = WindowEndpoint::Listen(aCaption, std::move(h), &error);
    // EXPECT rather than ASSERT because this helper returns a value; on failure the caller gets a
    // null endpoint.
    EXPECT_TRUE(endpoint) << error;
    return endpoint;
  }

  kestrin::test::TempDir FTemp{"winmsg_test"};
  std::optional<kestrin::test::ScopedEnv> FRunDir;
  // Declared after FTemp, so FTemp already exists when FDir is initialized from it.
  std::string FDir = FTemp.str();
  std::vector<WindowMessage> FMessages;
  std::vector<std::uint32_t> FActivations;
};

TEST(WireFormatTest, RequestsAndRepliesRoundTripAndBadFramesAreRejected) {
  // Covers each kind and the extremes: all-ones message and wParam, and INT64_MIN as lParam.
  const WindowRequest cases[] = {
      {WindowRequestKind::Send, {1129, 0, 3}},
      {WindowRequestKind::Post, {1130, 1, 0}},
      {WindowRequestKind::Activate, {1, 0, 0}},
      {WindowRequestKind::Send, {0xFFFFFFFF, ~0ull, INT64_MIN}},
      {WindowRequestKind::Post, {1482, 17, -1}},
  };
  for (const auto& c : cases) {
    auto frame = EncodeWindowRequest(c);
    auto back = DecodeWindowRequest(frame.data(), frame.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Kind, c.Kind);
    EXPECT_EQ(back->Message.Msg, c.Message.Msg);
    EXPECT_EQ(back->Message.WParam, c.Message.WParam);
    EXPECT_EQ(back->Message.LParam, c.Message.LParam);
  }
  // The documented bytes of a send of 1129 with lParam 3.
  auto frame = EncodeWindowRequest({WindowRequestKind::Send, {1129, 0, 3}});
  // Marker, kind 1 at offset 4, 1129 = 0x469 as 69 04 at offset 8, and lParam 3 at offset 24;
  // every other byte is zero.
  const std::uint8_t expected[32] = {'K', 'W', 'M', '1', 1, 0, 0, 0, 0x69, 0x04, 0, 0, 0, 0, 0, 0,
                                     0,   0,   0,   0,   0, 0, 0, 0, 3,    0,    0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(frame.data(), expected, 32), 0);

  // Corrupts a freshly encoded valid frame and reports whether decoding still accepts it.
  auto bad = [&](auto aMutate) {
    auto f = EncodeWindowRequest({WindowRequestKind::Send, {1129, 0, 3}});
    aMutate(f);
    return DecodeWindowRequest(f.data(), f.size()).has_value();
  };
  EXPECT_FALSE(bad([](auto& f) { f[0] = 'X'; }));   // magic
  EXPECT_FALSE(bad([](auto& f) { f[4] = 0; }));     // kind 0
  EXPECT_FALSE(bad([](auto& f) { f[4] = 4; }));     // kind 4
  // Byte 13 lies inside the reserved word at 12-15.
  EXPECT_FALSE(bad([](auto& f) { f[13] = 1; }));    // reserved
  EXPECT_FALSE(DecodeWindowRequest(frame.data(), 31));
  EXPECT_FALSE(DecodeWindowRequest(nullptr, 32));

  auto reply = EncodeWindowReply({WindowReplyStatus::NoHandler, -5});
  auto r = DecodeWindowReply(reply.data(), reply.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, WindowReplyStatus::NoHandler);
  EXPECT_EQ(r->Result, -5);
  // A status of 2 is outside the accepted range.
  reply[4] = 2;
  EXPECT_FALSE(DecodeWindowReply(reply.data(), reply.size()));
}

TEST_F(WindowMessagesTest, AbsentAndStaleWindowsAreNotFound) {
  EXPECT_FALSE(FindWindowByCaption("nobody"));
  // A default-constructed handle refers to no window, so all three calls fail.
  EXPECT_FALSE(SendWindowMessage(WindowHandle(), {1129, 0, 1}));
  EXPECT_FALSE(PostWindowMessage(WindowHandle(), {1129, 0, 1}));
  EXPECT_FALSE(ActivateWindow(WindowHandle(), 0));
  {
    auto endpoint = Listen("gone");
    EXPECT_TRUE(FindWindowByCaption("gone"));
  }
  // Destroying the endpoint unlisted the caption and removed its socket file.
  EXPECT_FALSE(FindWindowByCaption("gone"));
  EXPECT_FALSE(fs::exists(FDir + "/kestrin/gone.win"));

  // A socket file left by a process that died: not found, and replaced.
  const std::string stale = WindowEndpointPath("stale");
  // Bound but never listened on, then closed: the socket file remains, but connecting to it is
  // refused, just as after a crash.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  EXPECT_FALSE(FindWindowByCaption("stale"));
  // Listen takes over the path of the dead socket file.
  auto endpoint = Listen("stale");
  EXPECT_TRUE(FindWindowByCaption("stale"));
}

TEST_F(WindowMessagesTest, SendWaitsForTheHandlersResultPostAndActivateArrive) {
  // The endpoint answers each send with 77.
  auto endpoint = Listen("572A0BE1-287C-4F02-A71A-D8260E202F40", 77);
  std::atomic<bool> done{false};
  bool sent = false, posted = false, activated = false;
  std::int64_t result = 0;
  std::thread sender([&] {
    WindowHandle w = FindWindowByCaption("572A0BE1-287C-4F02-A71A-D8260E202F40");
    sent = SendWindowMessage(w, {1129, 0, 3}, &result);
    posted = PostWindowMessage(w, {1130, 1, 0});
    activated = ActivateWindow(w, kActivateShowOwnerIfMinimized);
    done = true;
  });
  // A post returns before it is handled, so the wait also needs both messages recorded; activation
  // does not go into FMessages.
  EXPECT_TRUE(RunUntil([&] { return done.load() && FMessages.size() == 2; }));
  sender.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(result, 77);
  EXPECT_TRUE(posted);
  EXPECT_TRUE(activated);
  ASSERT_EQ(FMessages.size(), 2u);
  EXPECT_EQ(FMessages[0].Msg, 1129u);
  EXPECT_EQ(FMessages[0].LParam, 3);
  EXPECT_EQ(FMessages[1].Msg, 1130u);
  EXPECT_EQ(FMessages[1].WParam, 1u);
  EXPECT_EQ(FActivations, std::vector<std::uint32_t>{kActivateShowOwnerIfMinimized});
}

// The send still succeeds with result 0, and the following post is still handled, so calls reaches
// 2.
TEST_F(WindowMessagesTest, AThrowingHandlerAnswersZeroAndTheEndpointGoesOn) {
  int calls = 0;
  WindowEndpoint::Handlers h;
  h.OnMessage = [&](const WindowMessage&) -> std::int64_t {
    ++calls;
    throw std::runtime_error("handler failed");
  };
  auto endpoint = WindowEndpoint::Listen("throws", std::move(h));
  ASSERT_TRUE(endpoint);
  std::atomic<bool> done{false};
  bool first = false, second = false;
  std::int64_t result = -1;
  std::thread sender([&] {
    first = SendWindowMessage(FindWindowByCaption("throws"), {1, 0, 0}, &result);
    second = PostWindowMessage(FindWindowByCaption("throws"), {2, 0, 0});
    done = true;
  });
  EXPECT_TRUE(RunUntil([&] { return done.load() && calls == 2; }));
  sender.join();
  EXPECT_TRUE(first);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(second);
}

TEST_F(WindowMessagesTest, OneCaptionHasOneListener) {
  auto first = Listen("caption");
  std::string error;
  // A second listener on the same caption fails and reports why.
  EXPECT_FALSE(WindowEndpoint::Listen("caption", {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(FindWindowByCaption("caption"));  // the first still answers
}

TEST_F(WindowMessagesTest, HandlersRunInsideANestedLoop) {
  // The first message opens a nested loop (as a modal dialog does) that ends
  // only when the second message has been handled inside it.
  bool secondHandled = false;
  WindowEndpoint::Handlers h;
  // Message 1 spins a nested QEventLoop, polled every 5 ms, that quits once message 2 has been
  // handled, or after 5 s; r1 == 1 shows message 2 was dispatched inside that nested loop.
  h.OnMessage = [&](const WindowMessage& m) -> std::int64_t {
    if (m.Msg == 1) {
      QEventLoop modal;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] { if (secondHandled) modal.quit(); });
      poll.start(5);
      QTimer::singleShot(5000, &modal, &QEventLoop::quit);
      modal.exec();
      return secondHandled ? 1 : -1;
    }
    secondHandled = true;
    return 2;
  };
  auto endpoint = WindowEndpoint::Listen("modal", std::move(h));
  ASSERT_TRUE(endpoint);
  std::int64_t r1 = 0, r2 = 0;
  std::atomic<int> finished{0};
  std::thread a([&] { SendWindowMessage(FindWindowByCaption("modal"), {1, 0, 0}, &r1); ++finished; });
  std::thread b([&] {
    ::usleep(100000);
    SendWindowMessage(FindWindowByCaption("modal"), {2, 0, 0}, &r2);
    ++finished;
  });
  // Longer than the handler's 5 s fallback, so failure shows up as wrong results rather than a
  // hang.
  EXPECT_TRUE(RunUntil([&] { return finished == 2; }, 8000));
  a.join();
  b.join();
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 2);
}

TEST_F(WindowMessagesTest, SendGivesUpAfterItsTimeOut) {
  WindowEndpoint::Handlers h;
  h.OnMessage = [](const WindowMessage&) -> std::int64_t {
    ::usleep(2000000);  // a busy UI thread, far longer than the send waits
    return 1;
  };
  auto endpoint = WindowEndpoint::Listen("busy", std::move(h));
  ASSERT_TRUE(endpoint);
  std::atomic<bool> done{false};
  bool ok = true;
  std::int64_t result = -1;
  QElapsedTimer timer;
  qint64 took = 0;
  std::thread sender([&] {
    timer.start();
    // Time-out of 150 ms: the call must fail, leave result at 0 and return long before the 2 s
    // handler finishes.
    ok = SendWindowMessage(FindWindowByCaption("busy"), {1, 0, 0}, &result, 150);
    took = timer.elapsed();
    done = true;
  });
  RunUntil([&] { return done.load(); });
  sender.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(result, 0);
  EXPECT_LT(took, 1900);  // well short of the handler's end, even on a loaded machine
}

// A window whose program never reads its socket: a post waits for room in
// its queue, a send for the reply. Either wait ends once the program's end
// begins, long before its own time-out.
TEST_F(WindowMessagesTest, TheProgramsEndCutsTheWaitForADeafWindowShort) {
  // Backlog 0 plus one queued filler connection leaves no room, so the post's connect waits; with
  // backlog 8 the send connects and writes, but nothing ever accepts or replies.
  struct Case {
    const char* name;
    int backlog;  // 0 and one connection queued: the queue is full
    bool send;
  } cases[] = {{"full-queue-post", 0, false}, {"never-answers-send", 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WindowEndpointPath(c.name);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, c.backlog), 0);
    int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c.backlog == 0) ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    std::atomic<bool> done{false};
    bool ok = true;
    QElapsedTimer timer;
    qint64 took = 0;
    std::thread sender([&] {
      timer.start();
      // Built straight from the socket path, without a caption lookup.
      const WindowHandle window(path);
      ok = c.send ? SendWindowMessage(window, {1130, 0, 0}, nullptr, 10000)
                  : PostWindowMessage(window, {1130, 0, 0}, 10000);
      took = timer.elapsed();
      done = true;
    });
    // After 200 ms the call must still be blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load());  // it waits
    // Starting the program's end must wake the blocked call; the reset after join lets the next
    // case and later tests run normally.
    BeginProgramEnd();
    sender.join();
    ResetProgramEndForTesting();
    EXPECT_FALSE(ok);
    EXPECT_LT(took, 5000);  // half its own time-out, even on a loaded machine
    ::close(filler);
    ::close(listener);
    ::unlink(path.c_str());
  }
}

// A wrong marker, a 10-byte frame followed by a half-close, and an empty connection each get
// closed with no reply and reach no handler; the last, valid frame shows the endpoint still serves
// afterwards.
TEST_F(WindowMessagesTest, MalformedRequestsAndProbesAreDroppedUnhandled) {
  auto endpoint = Listen("strict");
  const std::string path = endpoint->Path();
  // Copies the 32 encoded bytes into a string so they can be cut or altered.
  std::string good(reinterpret_cast<const char*>(EncodeWindowRequest({WindowRequestKind::Send, {5, 0, 0}}).data()), 32);
  std::string wrongMagic = good;
  wrongMagic[0] = 'Z';
  std::vector<std::string> replies;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    replies.push_back(RawExchange(path, wrongMagic));
    replies.push_back(RawExchange(path, good.substr(0, 10)));  // short, then closed
    replies.push_back(RawExchange(path, ""));                  // a probe
    replies.push_back(RawExchange(path, good));
    done = true;
  });
  RunUntil([&] { return done.load(); });
  sender.join();
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], "");
  EXPECT_EQ(replies[1], "");
  EXPECT_EQ(replies[2], "");
  EXPECT_EQ(replies[3].size(), kWindowReplySize);
  ASSERT_EQ(FMessages.size(), 1u);
  EXPECT_EQ(FMessages[0].Msg, 5u);
}

TEST_F(WindowMessagesTest, ConnectionsBeyondTheCapAreClosedAtAccept) {
  auto endpoint = Listen("crowded");
  const std::string path = endpoint->Path();
  constexpr int kExcess = 40;
  // Forty more peers than the endpoint may hold open.
  constexpr int kPeers = static_cast<int>(kMaxWindowConnections) + kExcess;
  std::vector<int> peers;
  for (int i = 0; i < kPeers; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // The backlog is short: let the endpoint accept while peers keep coming.
    while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == ECONNREFUSED || errno == EINTR) << std::strerror(errno);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    peers.push_back(fd);
  }
  // Each peer over the cap must be accepted and closed at once, leaving exactly the cap open.
  ASSERT_TRUE(RunUntil([&] { return endpoint->DroppedConnectionsForTesting() == kExcess; }));
  EXPECT_EQ(endpoint->OpenConnectionsForTesting(), static_cast<int>(kMaxWindowConnections));
  int closed = 0;
  for (int fd : peers) {
    char c;
    // recv returns 0 only on a closed connection; a held idle one fails with EAGAIN instead.
    if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  EXPECT_EQ(closed, kExcess);
  for (int fd : peers) ::close(fd);
  // Closing the peers must free every slot before the endpoint serves a new send.
  ASSERT_TRUE(RunUntil([&] { return endpoint->OpenConnectionsForTesting() == 0; }));

  // Served again once the idle ones are gone.
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread sender([&] {
    ok = SendWindowMessage(WindowHandle(path), {9, 0, 0}, nullptr, 3000);
    done = true;
  });
  RunUntil([&] { return done.load(); });
  sender.join();
  EXPECT_TRUE(ok);
}

TEST_F(WindowMessagesTest, OutOfDescriptorsTheListenerRestsInsteadOfSpinning) {
#ifdef KESTRIN_SANITIZE_UNDEFINED
  // UBSan probes memory through a pipe on its first check of each type; with
  // no descriptor left it reports every such check as a bad object.
  GTEST_SKIP() << "needs free descriptors under UBSan";
#endif
  // Forks a child to make connections, then lowers this process's descriptor limit to a few above
  // what is open, so the endpoint runs out while accepting.
  auto endpoint = Listen("starved");
  const std::string path = endpoint->Path();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  int open = 0;
  // Counts this process's currently open descriptors to set the tight limit relative to them.
  for (auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++open;
  }
  // Peers from another process, which has descriptors enough.
  int ready[2], hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  // With only a few descriptors free, 16 peers are more than the endpoint can accept.
  constexpr int kPeers = 16;  // more than it can take, fewer than its backlog adds
  pid_t child = ::fork();
  // The child forks before the limit is lowered, so it keeps the normal limit; it retries each
  // connect until queued, signals on ready, then blocks on hold until the parent closes it.
  if (child == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    for (int i = 0; i < kPeers; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, path.c_str());
      while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::usleep(1000);
    }
    (void)!::write(ready[1], "r", 1);
    char c;
    (void)!::read(hold[0], &c, 1);  // until the test lets go
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  rlimit tight = old;
  // Only eight descriptors above those already open, part of them taken by the two pipes.
  tight.rlim_cur = static_cast<rlim_t>(open + 8);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
  char c;
  bool connected = RunUntil([&] { return ::read(ready[0], &c, 1) == 1; }, 10000);
  RunUntil([] { return false; }, 300);  // the endpoint has taken what it can
  // Counts accept wakeups over a settled 500 ms window; ten or fewer shows the listener backs off
  // instead of waking on every loop pass while accept keeps failing.
  const int before = endpoint->AcceptWakeupsForTesting();
  RunUntil([] { return false; }, 500);
  const int wakeups = endpoint->AcceptWakeupsForTesting() - before;
  ::setrlimit(RLIMIT_NOFILE, &old);
  ::close(hold[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(connected);
  // The endpoint must have taken or dropped at least one peer before it ran out.
  EXPECT_GT(endpoint->OpenConnectionsForTesting() + endpoint->DroppedConnectionsForTesting(), 0);
  EXPECT_LE(wakeups, 10);
}

TEST_F(WindowMessagesTest, PeersOfAnotherUserAreIgnored) {
  auto endpoint = Listen("guarded");
  // The endpoint now expects another uid, so this process's own connection fails the peer check.
  endpoint->SetOwnUidForTesting(::getuid() + 1);  // this process now counts as a stranger
  std::atomic<bool> done{false};
  bool ok = true;
  std::thread sender([&] {
    WindowHandle w(WindowEndpointPath("guarded"));
    // The rejected send fails within its 1000 ms time-out, no handler runs, and the rejection is
    // counted.
    ok = SendWindowMessage(w, {1129, 0, 1}, nullptr, 1000);
    done = true;
  });
  RunUntil([&] { return done.load(); });
  sender.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(FMessages.empty());
  EXPECT_GE(endpoint->RejectedPeersForTesting(), 1);
}

TEST_F(WindowMessagesTest, ARealProcessOfAnotherUserIsIgnored) {
  // Only root can switch a child to another user.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  auto endpoint = Listen("guarded");
  // Let the other user reach the socket at all; the peer check must still hold.
  ::chmod(FDir.c_str(), 0755);
  ::chmod((FDir + "/kestrin").c_str(), 0755);
  ::chmod(endpoint->Path().c_str(), 0777);
  const std::string path = endpoint->Path();
  const auto frame = EncodeWindowRequest({WindowRequestKind::Send, {1129, 0, 1}});
  pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 2 if the child cannot change ids, 0 if it got no reply, and 1 if it did.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::string reply = RawExchange(path, std::string(reinterpret_cast<const char*>(frame.data()), 32));
    ::_exit(reply.empty() ? 0 : 1);
  }
  int status = -1;
  // Polls with WNOHANG inside RunUntil, so the endpoint keeps serving while the child runs.
  RunUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // no reply
  EXPECT_TRUE(FMessages.empty());
  EXPECT_EQ(endpoint->RejectedPeersForTesting(), 1);
}

}  // namespace

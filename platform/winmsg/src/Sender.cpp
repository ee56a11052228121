// The sending side: plain blocking-with-deadline POSIX sockets, so a
// program without an event loop (a second instance, a sibling) can use it.
// Every wait also ends when the program's end begins (rtl/ProgramEnd.h): a
// sibling that never reads its socket must not hold up the tear-down.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "paths/Paths.h"
#include "rtl/ProgramEnd.h"
#include "winmsg/WindowMessages.h"

namespace kestrin::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, closing it when the object leaves scope; copying is deleted, so only one
// owner closes it.
class Fd {
 public:
  explicit Fd(int aFd = -1) : FFd(aFd) {}
  ~Fd() {
    if (FFd >= 0) ::close(FFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

// Clamped at 0, so a passed deadline gives poll a zero timeout instead of a negative, unbounded
// one.
int RemainingMs(Clock::time_point aDeadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// True only when aFd reports one of aEvents. False when the program's end begins, the deadline
// passes, or poll fails other than by interruption.
bool WaitFor(int aFd, short aEvents, Clock::time_point aDeadline) {
  const int endFd = ProgramEndFd();
  for (;;) {
    pollfd p[2] = {{aFd, aEvents, 0}, {endFd, POLLIN, 0}};
    // Without the end's descriptor, slices short enough to see the end.
    const int left = RemainingMs(aDeadline);
    const int rc = ::poll(p, endFd >= 0 ? 2 : 1, endFd >= 0 ? left : std::min(left, 50));
    // Checked before rc: readiness of the end descriptor alone must not count as aFd being ready.
    if (ProgramEnding()) return false;
    if (rc > 0) return true;
    // An early wake with time left loops and polls again with the smaller remainder.
    if (rc == 0 && RemainingMs(aDeadline) == 0) return false;
    if (rc < 0 && errno != EINTR) return false;
  }
}

bool PeerIsUs(int aFd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // Failure to read the credentials counts as a foreign peer.
  return ::getsockopt(aFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// A connected socket to aPath, or -1.
int Connect(const std::string& aPath, Clock::time_point aDeadline) {
  sockaddr_un addr{};
  // The path and its terminating NUL must fit in sun_path.
  if (aPath.empty() || aPath.size() >= sizeof addr.sun_path) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, aPath.c_str(), aPath.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A full backlog answers EAGAIN: retry until the deadline.
  while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Any error but a full backlog or an interruption ends the attempt at once, as does the
    // deadline or the program's end.
    if ((errno != EAGAIN && errno != EINTR) || RemainingMs(aDeadline) == 0 || ProgramEnding()) {
      ::close(fd);
      return -1;
    }
    ::usleep(2000);
  }
  // A listener owned by another user is refused after connecting, before anything is written.
  if (!PeerIsUs(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int aFd, const std::uint8_t* aData, std::size_t aSize, Clock::time_point aDeadline) {
  while (aSize > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    ssize_t n = ::send(aFd, aData, aSize, MSG_NOSIGNAL);
    if (n > 0) {
      aData += n;
      aSize -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket is non-blocking, so a full buffer waits for writability within the same deadline.
    if (n < 0 && errno == EAGAIN && WaitFor(aFd, POLLOUT, aDeadline)) continue;
    return false;
  }
  return true;
}

bool ReadAll(int aFd, std::uint8_t* aData, std::size_t aSize, Clock::time_point aDeadline) {
  while (aSize > 0) {
    ssize_t n = ::recv(aFd, aData, aSize, 0);
    if (n > 0) {
      aData += n;
      aSize -= static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;  // closed before the whole reply
    if (errno == EINTR) continue;
    if (errno == EAGAIN && WaitFor(aFd, POLLIN, aDeadline)) continue;
    return false;
  }
  return true;
}

// Connecting, writing and reading share one deadline, so aTimeoutMs bounds the whole exchange. A
// negative timeout is treated as 0.
std::optional<WindowReply> Request(const WindowHandle& aWindow, const WindowRequest& aRequest,
                                   int aTimeoutMs, bool aWaitReply) {
  if (!aWindow) return std::nullopt;
  const auto deadline = Clock::now() + std::chrono::milliseconds(aTimeoutMs < 0 ? 0 : aTimeoutMs);
  Fd fd(Connect(aWindow.Path(), deadline));
  if (fd.Get() < 0) return std::nullopt;
  auto frame = EncodeWindowRequest(aRequest);
  if (!WriteAll(fd.Get(), frame.data(), frame.size(), deadline)) return std::nullopt;
  // A post succeeds once the whole request is written; the default reply stands for Handled with
  // result 0.
  if (!aWaitReply) return WindowReply{};
  std::array<std::uint8_t, kWindowReplySize> reply{};
  if (!ReadAll(fd.Get(), reply.data(), reply.size(), deadline)) return std::nullopt;
  // A reply that does not decode yields nothing, which callers treat as failure.
  return DecodeWindowReply(reply.data(), reply.size());
}

}  // namespace

// Slashes become underscores, so caption "a/b" maps to the folder followed by "a_b.win".
std::string WindowEndpointPath(const std::string& aCaption) {
  std::string folder = PrivateRuntimeFolder();
  if (folder.empty() || aCaption.empty()) return {};
  std::string name = aCaption;
  for (char& c : name)
    if (c == '/') c = '_';
  std::string path = folder + name + ".win";
  // Same limit as Connect, so any path returned here can be connected to.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
  return path;
}

WindowHandle FindWindowByCaption(const std::string& aCaption) {
  std::string path = WindowEndpointPath(aCaption);
  struct stat st {};
  // lstat does not follow links, so a link or any non-socket file means no window.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  // Only a live listener counts: probe it.
  Fd probe(Connect(path, Clock::now() + std::chrono::milliseconds(1000)));
  if (probe.Get() < 0) return {};
  return WindowHandle(path);
}

bool SendWindowMessage(const WindowHandle& aWindow, const WindowMessage& aMessage,
                       std::int64_t* aResult, int aTimeoutMs) {
  // Zeroed first, so every failure leaves 0 in *aResult.
  if (aResult) *aResult = 0;
  auto reply = Request(aWindow, {WindowRequestKind::Send, aMessage}, aTimeoutMs, true);
  // A NoHandler reply counts as failure even though the window answered.
  if (!reply || reply->Status != WindowReplyStatus::Handled) return false;
  if (aResult) *aResult = reply->Result;
  return true;
}

bool PostWindowMessage(const WindowHandle& aWindow, const WindowMessage& aMessage, int aTimeoutMs) {
  return Request(aWindow, {WindowRequestKind::Post, aMessage}, aTimeoutMs, false).has_value();
}

bool ActivateWindow(const WindowHandle& aWindow, std::uint32_t aFlags, int aTimeoutMs) {
  WindowMessage flags;
  // The activation flags travel in Msg; the other message fields stay 0.
  flags.Msg = aFlags;
  auto reply = Request(aWindow, {WindowRequestKind::Activate, flags}, aTimeoutMs, true);
  return reply && reply->Status == WindowReplyStatus::Handled;
}

}  // namespace kestrin::platform

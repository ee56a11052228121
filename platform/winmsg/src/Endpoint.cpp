// The receiving side, on the Qt event loop of the thread that made the
// endpoint: socket notifiers on the listening socket and on each connection,
// so handlers run on that thread, inside any nested (modal) loop as well.
//
// A connection carries one request. A connection from another user id is
// closed unread; a malformed request, or one not complete within a few
// seconds, is dropped. At most kMaxWindowConnections are served at once;
// more are closed as they are accepted, and when the process runs out of
// descriptors the listening socket rests a moment instead of waking the
// loop again and again. A send or activation is answered on the same
// connection; a post is handled from the event queue after its connection
// closed, as a posted message is handled after its sender went on.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <map>

#include "winmsg/WindowMessages.h"

namespace kestrin::platform {

namespace {
constexpr int kRequestDeadlineMs = 5000;
constexpr int kAcceptPauseMs = 200;

// No exception may cross the event loop: a handler that throws counts as
// having returned 0.
template <class F>
std::int64_t Guarded(F&& aCall) noexcept {
  try {
    return aCall();
  } catch (...) {
    return 0;
  }
}
}  // namespace

struct WindowEndpoint::Impl {
  std::string Caption;
  std::string Path;
  int ListenFd = -1;
  unsigned OwnUid = ::getuid();
  int Rejected = 0;
  int Dropped = 0;
  int AcceptWakeups = 0;
  Handlers Handlers_;
  QObject Context;  // parent of notifiers and timers; queued posts die with it
  std::unique_ptr<QSocketNotifier> ListenNotifier;
  QTimer* AcceptPause = nullptr;  // re-enables ListenNotifier

  struct Connection {
    int Fd = -1;
    std::array<std::uint8_t, kWindowRequestSize> Buffer{};
    std::size_t Have = 0;
    QSocketNotifier* Notifier = nullptr;
    QTimer* Deadline = nullptr;
  };
  std::map<int, Connection> Connections;

  ~Impl() {
    for (auto& [fd, c] : Connections) {
      delete c.Notifier;
      delete c.Deadline;
      ::close(fd);
    }
    Connections.clear();
    ListenNotifier.reset();
    if (ListenFd >= 0) ::close(ListenFd);
    ::unlink(Path.c_str());
  }

  void Close(int aFd) {
    auto it = Connections.find(aFd);
    if (it == Connections.end()) return;
    // Notifiers may be inside their own signal: delete them later.
    it->second.Notifier->setEnabled(false);
    it->second.Notifier->deleteLater();
    it->second.Deadline->stop();
    it->second.Deadline->deleteLater();
    ::close(aFd);
    Connections.erase(it);
  }

  void Accept() {
    ++AcceptWakeups;
    for (;;) {
      int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // The waiting peer stays queued; try again when something was freed.
          ListenNotifier->setEnabled(false);
          AcceptPause->start(kAcceptPauseMs);
        }
        return;  // EAGAIN: no more waiting
      }
      if (Connections.size() >= kMaxWindowConnections) {
        ++Dropped;
        ::close(fd);
        continue;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != OwnUid) {
        ++Rejected;
        ::close(fd);
        continue;
      }
      Connection c;
      c.Fd = fd;
      c.Notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &Context);
      c.Deadline = new QTimer(&Context);
      c.Deadline->setSingleShot(true);
      QObject::connect(c.Notifier, &QSocketNotifier::activated, &Context, [this, fd] { Read(fd); });
      QObject::connect(c.Deadline, &QTimer::timeout, &Context, [this, fd] { Close(fd); });
      c.Deadline->start(kRequestDeadlineMs);
      Connections[fd] = c;
    }
  }

  void Read(int aFd) {
    auto it = Connections.find(aFd);
    if (it == Connections.end()) return;
    Connection& c = it->second;
    for (;;) {
      ssize_t n = ::recv(aFd, c.Buffer.data() + c.Have, c.Buffer.size() - c.Have, 0);
      if (n > 0) {
        c.Have += static_cast<std::size_t>(n);
        if (c.Have == c.Buffer.size()) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;  // wait for the rest
      Close(aFd);                            // closed early (a probe) or failed
      return;
    }
    auto request = DecodeWindowRequest(c.Buffer.data(), c.Buffer.size());
    if (!request) {
      Close(aFd);
      return;
    }
    // Stop watching this connection before a handler can run a nested loop.
    c.Notifier->setEnabled(false);
    c.Deadline->stop();
    Dispatch(aFd, *request);
  }

  void Dispatch(int aFd, const WindowRequest& aRequest) {
    if (aRequest.Kind == WindowRequestKind::Post) {
      Close(aFd);
      auto handler = Handlers_.OnMessage;
      if (handler) {
        WindowMessage message = aRequest.Message;
        QMetaObject::invokeMethod(&Context, [handler, message] { Guarded([&] { return handler(message); }); },
                                  Qt::QueuedConnection);
      }
      return;
    }
    WindowReply reply;
    if (aRequest.Kind == WindowRequestKind::Send) {
      if (Handlers_.OnMessage)
        reply.Result = Guarded([&] { return Handlers_.OnMessage(aRequest.Message); });
      else
        reply.Status = WindowReplyStatus::NoHandler;
    } else {
      if (Handlers_.OnActivate)
        Guarded([&] { Handlers_.OnActivate(aRequest.Message.Msg); return std::int64_t(0); });
      else
        reply.Status = WindowReplyStatus::NoHandler;
    }
    // The handler may have run a nested loop; the connection is still ours
    // (its notifier was disabled), unless the endpoint is being destroyed.
    if (Connections.count(aFd) == 0) return;
    auto frame = EncodeWindowReply(reply);
    // The reply fits any socket buffer; a sender that went away gets nothing.
    (void)::send(aFd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    Close(aFd);
  }
};

WindowEndpoint::WindowEndpoint(std::unique_ptr<Impl> aImpl) : FImpl(std::move(aImpl)) {}

WindowEndpoint::~WindowEndpoint() = default;

const std::string& WindowEndpoint::Caption() const { return FImpl->Caption; }
const std::string& WindowEndpoint::Path() const { return FImpl->Path; }
int WindowEndpoint::RejectedPeersForTesting() const { return FImpl->Rejected; }
int WindowEndpoint::DroppedConnectionsForTesting() const { return FImpl->Dropped; }
int WindowEndpoint::AcceptWakeupsForTesting() const { return FImpl->AcceptWakeups; }
int WindowEndpoint::OpenConnectionsForTesting() const { return static_cast<int>(FImpl->Connections.size()); }
void WindowEndpoint::SetOwnUidForTesting(unsigned aUid) { FImpl->OwnUid = aUid; }

std::unique_ptr<WindowEndpoint> WindowEndpoint::Listen(const std::string& aCaption, Handlers aHandlers,
                                                       std::string* aError) {
  auto fail = [&](const std::string& aWhy) {
    if (aError) *aError = aWhy;
    return std::unique_ptr<WindowEndpoint>();
  };
  std::string path = WindowEndpointPath(aCaption);
  if (path.empty()) return fail("no private runtime folder for window endpoints");
  if (FindWindowByCaption(aCaption)) return fail(aCaption + ": another process listens on this caption");

  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(path + ": exists and is not an endpoint");
    ::unlink(path.c_str());  // stale: its process has gone
  }

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // The folder is private already; the socket file is private too.
  const mode_t old = ::umask(0177);
  const int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::listen(fd, 16) != 0) {
    std::string why = path + ": " + std::strerror(errno);
    ::close(fd);
    return fail(why);
  }

  auto impl = std::make_unique<Impl>();
  impl->Caption = aCaption;
  impl->Path = path;
  impl->ListenFd = fd;
  impl->Handlers_ = std::move(aHandlers);
  impl->ListenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  Impl* raw = impl.get();
  QObject::connect(impl->ListenNotifier.get(), &QSocketNotifier::activated, &impl->Context,
                   [raw] { raw->Accept(); });
  impl->AcceptPause = new QTimer(&impl->Context);
  impl->AcceptPause->setSingleShot(true);
  QObject::connect(impl->AcceptPause, &QTimer::timeout, &impl->Context,
                   [raw] { raw->ListenNotifier->setEnabled(true); });
  return std::unique_ptr<WindowEndpoint>(new WindowEndpoint(std::move(impl)));
}

}  // namespace kestrin::platform

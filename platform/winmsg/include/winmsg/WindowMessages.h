// Window messages between processes of one user, in place of finding a
// window by its caption and sending or posting it a numbered message.
//
// A window that receives messages listens on one Unix-domain socket per
// caption in the private per-user runtime folder ("<caption>.win"). A sender
// finds it by caption, connects, writes one request and, for a send or an
// activation, waits for the one reply. The peer's user id is checked on both
// sides; a connection from another user is closed unread. The wire format is
// in docs/window_messages.md.
//
// Sending functions may be called from any thread; a WindowEndpoint belongs
// to the thread that made it (normally the UI thread) and runs its handlers
// there, inside any event loop of that thread (modal dialogs included).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrin::platform {

struct WindowMessage {
  std::uint32_t Msg = 0;
  std::uint64_t WParam = 0;
  std::int64_t LParam = 0;
};

enum class WindowRequestKind : std::uint32_t {
  Send = 1,      // the sender waits for the handler's result
  Post = 2,      // the sender does not wait; the handler runs later
  Activate = 3,  // raise the window (WindowMessage::Msg carries the flags)
};

// Activation flag: show the owning window first when it is minimised.
inline constexpr std::uint32_t kActivateShowOwnerIfMinimized = 1;

// ---- wire format (pure; see docs/window_messages.md) ----
inline constexpr std::size_t kWindowRequestSize = 32;
inline constexpr std::size_t kWindowReplySize = 16;

struct WindowRequest {
  WindowRequestKind Kind = WindowRequestKind::Post;
  WindowMessage Message;
};
enum class WindowReplyStatus : std::uint32_t { Handled = 0, NoHandler = 1 };
struct WindowReply {
  WindowReplyStatus Status = WindowReplyStatus::Handled;
  std::int64_t Result = 0;
};

std::array<std::uint8_t, kWindowRequestSize> EncodeWindowRequest(const WindowRequest& aRequest);
// Nothing for a wrong magic, an unknown kind or a non-zero reserved field.
std::optional<WindowRequest> DecodeWindowRequest(const std::uint8_t* aData, std::size_t aSize);
std::array<std::uint8_t, kWindowReplySize> EncodeWindowReply(const WindowReply& aReply);
std::optional<WindowReply> DecodeWindowReply(const std::uint8_t* aData, std::size_t aSize);

// The endpoint file of aCaption ("/" in a caption becomes "_"); empty when
// there is no private runtime folder or the path would be too long.
std::string WindowEndpointPath(const std::string& aCaption);

// ---- sender side ----

// A found window: the endpoint of a caption that a live process listens on.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(std::string aPath) : FPath(std::move(aPath)) {}
  explicit operator bool() const { return !FPath.empty(); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// The window listening on aCaption, or a null handle when none is (no
// endpoint, or a stale one whose process has gone).
WindowHandle FindWindowByCaption(const std::string& aCaption);

inline constexpr int kDefaultSendTimeoutMs = 10000;

// Sends and waits up to aTimeoutMs for the handler's result. False (and
// *aResult left 0) for a null handle, a window that is gone, another user's
// endpoint, a handler missing, or a time-out.
bool SendWindowMessage(const WindowHandle& aWindow, const WindowMessage& aMessage,
                       std::int64_t* aResult = nullptr, int aTimeoutMs = kDefaultSendTimeoutMs);
// Queues the message at the window and returns without waiting for it.
bool PostWindowMessage(const WindowHandle& aWindow, const WindowMessage& aMessage,
                       int aTimeoutMs = kDefaultSendTimeoutMs);
// Asks the owning process to bring the window to the foreground; waits
// until it has done so.
bool ActivateWindow(const WindowHandle& aWindow, std::uint32_t aFlags,
                    int aTimeoutMs = kDefaultSendTimeoutMs);

// ---- receiver side ----

// Connections an endpoint serves at once; more are closed unread.
inline constexpr std::size_t kMaxWindowConnections = 64;

class WindowEndpoint {
 public:
  struct Handlers {
    // Send and Post. The result goes back to a sender that waits. Handlers
    // should not throw; one that does counts as having returned 0.
    std::function<std::int64_t(const WindowMessage&)> OnMessage;
    // Activate, with its flags.
    std::function<void(std::uint32_t aFlags)> OnActivate;
  };

  // Listens on aCaption; null (with *aError set) when the folder is not
  // usable or another live process already listens on the caption.
  static std::unique_ptr<WindowEndpoint> Listen(const std::string& aCaption, Handlers aHandlers,
                                                std::string* aError = nullptr);
  // Stops listening and removes the endpoint file. Must not be called from
  // inside one of its own handlers.
  ~WindowEndpoint();
  WindowEndpoint(const WindowEndpoint&) = delete;
  WindowEndpoint& operator=(const WindowEndpoint&) = delete;

  const std::string& Caption() const;
  const std::string& Path() const;

  // Connections refused because the peer was another user (tests).
  int RejectedPeersForTesting() const;
  // Connections closed at accept because kMaxWindowConnections were open,
  // and those open now (tests).
  int DroppedConnectionsForTesting() const;
  int OpenConnectionsForTesting() const;
  // Times the listening socket woke the loop to accept (tests).
  int AcceptWakeupsForTesting() const;
  // Treat peers of this user id as foreign (tests of the peer check).
  void SetOwnUidForTesting(unsigned aUid);

  struct Impl;

 private:
  explicit WindowEndpoint(std::unique_ptr<Impl> aImpl);
  std::unique_ptr<Impl> FImpl;
};

}  // namespace kestrin::platform

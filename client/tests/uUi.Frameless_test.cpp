// The compositor check of the frameless windows against a real X server
// without a compositing manager, which the test then plays itself.
#include "uUi.Frameless.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server of the test's own on a display nobody uses.
class XServer {
 public:
  XServer() {
    for (int n = 100 + ::getpid() % 400; n < 1000; ++n) {
      const std::string name = std::to_string(n);
      if (fs::exists("/tmp/.X11-unix/X" + name) || fs::exists("/tmp/.X" + name + "-lock")) continue;
      FDisplay = ":" + name;
      break;
    }
    FServer = std::make_unique<ChildProcess>(kXvfb, std::vector<std::string>{FDisplay, "-nolisten", "tcp"},
                                             std::map<std::string, std::string>{}, FDir.Path() + "/out",
                                             FDir.Path() + "/err");
  }
  ~XServer() {
    FServer->Signal(SIGTERM);  // lets it remove its lock and socket
    FServer->Wait(5000, nullptr);
  }
  // A new connection, once the server takes one; null after 10 s.
  xcb_connection_t* Connect() const {
    xcb_connection_t* c = nullptr;
    kestrin::test::Eventually(
        [&] {
          if (c) xcb_disconnect(c);
          c = xcb_connect(FDisplay.c_str(), nullptr);
          return !xcb_connection_has_error(c);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(20));
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return nullptr;
    }
    return c;
  }

 private:
  TempDir FDir;
  std::string FDisplay;
  std::unique_ptr<ChildProcess> FServer;
};

// Takes the compositing-manager selection of screen 0, as a compositor does.
void ClaimCompositorSelection(xcb_connection_t* aConnection) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(aConnection)).data;
  const xcb_window_t window = xcb_generate_id(aConnection);
  xcb_create_window(aConnection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const char name[] = "_NET_WM_CM_S0";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(aConnection, xcb_intern_atom(aConnection, 0, sizeof name - 1, name), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(aConnection, window, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  std::free(xcb_get_input_focus_reply(aConnection, xcb_get_input_focus(aConnection), nullptr));  // round trip
}

TEST(FramelessTest, CompositorCheckSeesTheSelectionOwnerOfAPlainXServer) {
  if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << "no Xvfb (scripts/setup installs it)";
  XServer server;
  xcb_connection_t* window = server.Connect();
  ASSERT_NE(window, nullptr) << "Xvfb did not start";
  EXPECT_FALSE(uUiFrameless::CompositorOwnsScreen(window, 0)) << "a plain X server has no compositor";

  xcb_connection_t* compositor = server.Connect();
  ASSERT_NE(compositor, nullptr);
  ClaimCompositorSelection(compositor);
  EXPECT_TRUE(uUiFrameless::CompositorOwnsScreen(window, 0));
  EXPECT_FALSE(uUiFrameless::CompositorOwnsScreen(window, 1)) << "another screen's selection";

  // The compositor goes: its selection goes with its window.
  xcb_disconnect(compositor);
  EXPECT_TRUE(kestrin::test::Eventually([&] { return !uUiFrameless::CompositorOwnsScreen(window, 0); }));
  xcb_disconnect(window);
  EXPECT_FALSE(uUiFrameless::CompositorOwnsScreen(nullptr, 0));
}

}  // namespace

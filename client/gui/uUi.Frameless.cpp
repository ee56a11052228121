/*
 * Decides whether a frameless window's see-through margin can be shown, readies the window to
 * match, and lets a widget drag its window. Composited() asks the X server through xcb whether a
 * compositing manager owns the screen's selection, unless a test has fixed the answer.
 * PrepareFrame stores that answer in the window's "composited" property, which AddGlow reads
 * later, so PrepareFrame must run on the window first. Without a compositor an event filter paints
 * a white fill and a grey one-pixel border under the panel. DragWindowBy installs a filter on the
 * handle that asks the window system to move the window, or else follows the mouse itself.
 */
#include "uUi.Frameless.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

namespace uUiFrameless {
namespace {

// Empty means the platform is asked; only SetCompositedForTesting fills it.
std::optional<bool> gComposited;  // UI thread only

// The screen of $DISPLAY, as the xcb platform opens it.
int DisplayScreen() {
  int screen = 0;
  char* host = nullptr;
  int display = 0;
  // A null name makes xcb read $DISPLAY, so ":0.1" gives screen 1; an unparsable value falls back
  // to screen 0.
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) return 0;
  // xcb allocates the host string, and it must be freed even though only the screen is used.
  std::free(host);
  return screen;
}

// Paints the edge in the opaque window's margin, under its panel.
class TEdgePainter : public QObject {
 public:
  explicit TEdgePainter(QWidget* aWindow) : QObject(aWindow), FWindow(aWindow) {}
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aWatched == FWindow && aEvent->type() == QEvent::Paint) {
      QPainter p(FWindow);
      p.fillRect(FWindow->rect(), Qt::white);
      p.setPen(QColor(0xB4, 0xBC, 0xC6));
      // Shrunk by one so the right and bottom lines fall inside the window, e.g. x 0 and 369 for a
      // width of 370.
      p.drawRect(FWindow->rect().adjusted(0, 0, -1, -1));
    }
    // Returning false lets the window paint itself too; the panel, a child, is then drawn over
    // this fill.
    return false;
  }

 private:
  QWidget* FWindow;
};

class TDragFilter : public QObject {
 public:
  TDragFilter(QWidget* aHandle, std::function<bool()> aMayMove)
      : QObject(aHandle), FHandle(aHandle), FMayMove(std::move(aMayMove)) {}

  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aWatched != FHandle) return false;
    switch (aEvent->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(aEvent);
        // Only the left button starts a move, and only when aMayMove allows it; a refused press
        // still reaches the handle.
        if (mouse->button() != Qt::LeftButton || (FMayMove && !FMayMove())) return false;
        QWidget* window = FHandle->window();
        // Where the platform refuses (offscreen, some X servers without a
        // window manager) the moves below do it.
        if (window->windowHandle() && window->windowHandle()->startSystemMove()) return true;
        FDragging = true;
        // The press point relative to the window's corner: a press at (500,300) with the window at
        // (400,250) keeps (100,50), so a move to (520,310) puts the window at (420,260).
        FOffset = mouse->globalPosition().toPoint() - window->pos();
        return true;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(aEvent);
        // A move with the button already up (a release that never came here) is not taken for a
        // drag.
        if (!FDragging || !(mouse->buttons() & Qt::LeftButton)) return false;
        FHandle->window()->move(mouse->globalPosition().toPoint() - FOffset);
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (!FDragging) return false;
        FDragging = false;
        return true;
      default: return false;
    }
  }

 private:
  QWidget* FHandle;
  std::function<bool()> FMayMove;
  bool FDragging = false;
  QPoint FOffset;
};

}  // namespace

bool CompositorOwnsScreen(xcb_connection_t* aConnection, int aScreen) {
  if (!aConnection || xcb_connection_has_error(aConnection)) return false;
  // For screen 0 this is "_NET_WM_CM_S0".
  const std::string name = "_NET_WM_CM_S" + std::to_string(aScreen);
  // Only an atom that exists can have an owner.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(aConnection, xcb_intern_atom(aConnection, 1, name.size(), name.data()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  // Each xcb reply is malloc'd by xcb and freed here once its field is read.
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(aConnection, xcb_get_selection_owner(aConnection, selection), nullptr);
  const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

bool Composited() {
  if (gComposited) return *gComposited;
  // Only the xcb platform can lack blending; every other platform counts as composited.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return true;
  return CompositorOwnsScreen(x11->connection(), DisplayScreen());
}

void SetCompositedForTesting(std::optional<bool> aComposited) { gComposited = aComposited; }

int PrepareFrame(QWidget* aWindow, int aShadowMargin) {
  const bool composited = Composited();
  // AddGlow and the dialogs read this property to choose the glow or the edge.
  aWindow->setProperty("composited", composited);
  aWindow->setAttribute(Qt::WA_TranslucentBackground, composited);
  if (composited) return aShadowMargin;
  // Parented to the window, the filter goes when the window does.
  aWindow->installEventFilter(new TEdgePainter(aWindow));
  return kEdgeMargin;
}

void AddGlow(QWidget* aPanel, int aBlurRadius, int aAlpha) {
  if (!aPanel->window()->property("composited").toBool()) return;
  auto* glow = new QGraphicsDropShadowEffect(aPanel);
  glow->setBlurRadius(aBlurRadius);
  // No offset, so the glow is even on all four sides.
  glow->setOffset(0, 0);
  glow->setColor(QColor(0, 0, 0, aAlpha));
  aPanel->setGraphicsEffect(glow);
}

void DragWindowBy(QWidget* aHandle, std::function<bool()> aMayMove) {
  aHandle->installEventFilter(new TDragFilter(aHandle, std::move(aMayMove)));
}

}  // namespace uUiFrameless

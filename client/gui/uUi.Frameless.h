// What the frameless windows share: whether their see-through margin (the
// shadow round the white panel) can be shown, the opaque edge that takes its
// place where it cannot, and moving a window by dragging a part of it.
#pragma once

#include <functional>
#include <optional>

class QWidget;
struct xcb_connection_t;

namespace uUiFrameless {

// The margin round the panel where nothing blends translucent windows: a
// one-pixel edge.
inline constexpr int kEdgeMargin = 1;

// True when translucent pixels of a window blend with what lies beneath.
// On X11 only a running compositing manager does that (it owns the screen's
// _NET_WM_CM_S<n> selection); without one they show black. Other platforms
// (Wayland, offscreen) always blend. Asked again for every window made, so a
// compositor started later counts for the windows after it.
bool Composited();
// Fixes what Composited() answers (tests); nothing asks the platform again.
void SetCompositedForTesting(std::optional<bool> aComposited);
// Whether the compositing-manager selection of X screen aScreen has an owner.
bool CompositorOwnsScreen(xcb_connection_t* aConnection, int aScreen);

// Readies frameless aWindow for the margin round its panel and returns the
// margin: aShadowMargin, see-through for the window's shadow, where
// Composited(); otherwise kEdgeMargin, opaque and drawn as a thin edge.
// The window's property "composited" tells which.
int PrepareFrame(QWidget* aWindow, int aShadowMargin);
// The soft black glow round aPanel, in the margin of its window readied by
// PrepareFrame; nothing where that window has the edge instead.
void AddGlow(QWidget* aPanel, int aBlurRadius, int aAlpha);

// A left-button press on aHandle (or on a child that leaves the mouse to
// it) moves aHandle's window: by the window system where it can, else by
// following the mouse until the button is let go. aMayMove, when given, is
// asked at each press.
void DragWindowBy(QWidget* aHandle, std::function<bool()> aMayMove = {});

}  // namespace uUiFrameless

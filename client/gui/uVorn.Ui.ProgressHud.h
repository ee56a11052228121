// uVorn.Ui.ProgressHud: busy overlays. An overlay covers a window or a
// control while queued work runs: it swallows mouse input to what it covers,
// dims it, and shows a spinning indicator with an optional line of text.
//
//   TDialogProgressHud   a frameless see-through modal window laid over a
//                        reference form (or 251 x 120 centred on the screen);
//                        Show returns only after Hide, and the window can be
//                        dragged with the mouse
//   TControlProgressHud  controls put into a parent widget; Show returns at once
//
// The controls (THudControls): a covering root that fills its parent and
// takes every mouse event, a black background at the overlay's opacity, and a
// centred 137 x 50 box with the indicator on the left and the text (50 wide,
// indicator only, when the text is empty). They are built for each showing
// and taken down by Hide.
//
// UI thread only. Releasing an overlay that is still shown is a usage error:
// it is written to the error log and the overlay is taken down.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Types.h"
#include "uVorn.Arc.h"

class QEventLoop;

using kestrin::platform::TProc;
class QTimer;

// What every overlay does.
class IProgressHud {
 public:
  virtual ~IProgressHud() = default;
  // Displays the overlay, then calls aProc (when set) once it is up.
  virtual void Show(TProc aProc) = 0;
  // Takes the overlay away; nothing when it is not shown.
  virtual void Hide() = 0;
  // The line of text, kept and applied whenever the overlay is built.
  virtual void SetText(const std::string& aText) = 0;
};
using IProgressHudPtr = std::shared_ptr<IProgressHud>;

namespace detail {

// The covering root: fills its parent, takes every mouse event so nothing
// beneath it is reached, and keeps its children in place (background filled,
// content box centred). With drag on, a press starts moving the window.
class THudRoot final : public QWidget {
 public:
  explicit THudRoot(QWidget* aOwner);
  // Fill aParent from now on and show on top of its other children.
  void Cover(QWidget* aParent);
  void SetDragWindow(bool aOn) { FDragWindow = aOn; }
  void SetFill(QWidget* aChild) { FFill = aChild; }
  void SetCentre(QWidget* aChild);

 protected:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;
  void mouseMoveEvent(QMouseEvent* aEvent) override;
  void mouseReleaseEvent(QMouseEvent* aEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
  void wheelEvent(QWheelEvent* aEvent) override;
  void contextMenuEvent(QContextMenuEvent* aEvent) override;

 private:
  void Arrange();

  QPointer<QWidget> FFill;
  QPointer<QWidget> FCentre;
  QPointer<QWidget> FWatchedParent;
  bool FDragWindow = false;
  bool FDragging = false;
  QPoint FDragOffset;
};

// The dimming rectangle: opaque colour painted at an opacity.
class THudBackground final : public QWidget {
 public:
  explicit THudBackground(QWidget* aParent, QColor aColor, double aOpacity);
  double Opacity() const { return FOpacity; }
  void SetOpacity(double aOpacity);

 protected:
  void paintEvent(QPaintEvent* aEvent) override;

 private:
  QColor FColor;
  double FOpacity;
};

// The spinning indicator: twelve spokes, one step every 80 ms while visible.
class TAniIndicator final : public QWidget {
 public:
  explicit TAniIndicator(QWidget* aParent);
  void SetColor(QColor aColor);
  // A soft glow behind the spokes; invalid for none.
  void SetShadowColor(QColor aColor);
  bool Spinning() const;
  int Step() const { return FStep; }

 protected:
  void paintEvent(QPaintEvent* aEvent) override;
  void showEvent(QShowEvent* aEvent) override;
  void hideEvent(QHideEvent* aEvent) override;

 private:
  QTimer* FTimer;
  QColor FColor;
  QColor FShadowColor;
  int FStep = 0;
};

// The UI font: "微软雅黑", falling back to an installed CJK font.
QFont HudFont();

// What the two control sets share: the five controls, their building,
// taking down and text.
class THudControlsBase : public TArcObject {
 public:
  ~THudControlsBase() override;

  // Creates the controls, owned by aOwner (their root is a hidden child of
  // it until the overlay places it).
  virtual void Build(QWidget* aOwner) = 0;
  // Takes every control down and frees it, the root first detached, then
  // the rest last to first; a failure with one control skips only that one.
  virtual void Reset();
  // Only when built: a non-empty text shows the text and widens the box to
  // its text width; an empty one hides it and makes the box 50 wide.
  void SetText(const std::string& aText);
  // Only when built: the background's opacity, when it differs.
  void SetBackgroundOpacity(double aOpacity);
  bool Built() const { return Root && Text && Content; }

  // Creation order: root, background, content, indicator, text.
  std::vector<QPointer<QWidget>> FControls;
  QPointer<THudRoot> Root;
  QPointer<THudBackground> Bround;
  QPointer<QWidget> Content;
  QPointer<QLabel> Text;

 protected:
  struct TStyle {
    int ContentWidth;       // box width with text
    double StartOpacity;    // the background's opacity at build
    int TextMargin;         // left margin of the text
  };
  // Builds the standard tree with aStyle; the indicator is returned for the
  // caller's colouring.
  TAniIndicator* BuildTree(QWidget* aOwner, const TStyle& aStyle);
  virtual int ContentWidth() const = 0;
};

}  // namespace detail

class THudControls;
using IHudControls = std::shared_ptr<THudControls>;

// The standard (dark) set of overlay controls.
class THudControls final : public detail::THudControlsBase {
 public:
  static constexpr int kContentWidth = 137;
  static constexpr int kContentHeight = 50;

  THudControls& O() { return *this; }
  void Build(QWidget* aOwner) override;

 protected:
  int ContentWidth() const override { return kContentWidth; }
};

class TDialogProgressHud;
using IDialogProgressHud = std::shared_ptr<TDialogProgressHud>;

// The dialog overlay. REQUIRES: the caller keeps a reference while Show runs.
class TDialogProgressHud final : public TArcObject, public IProgressHud {
 public:
  static constexpr int kWidth = 251;
  static constexpr int kHeight = 120;

  // aReferenceForm (not owned) may be null: the overlay is then centred on
  // the screen.
  TDialogProgressHud(QWidget* aReferenceForm, double aBackgroundOpacity);
  ~TDialogProgressHud() override;

  TDialogProgressHud& O() { return *this; }

  // Modal: returns when Hide has closed the window (or it was closed some
  // other way). aProc runs once the window is shown, while Show waits.
  void Show(TProc aProc) override;
  void Hide() override;
  void SetText(const std::string& aText) override;

  // The overlay window while shown, else null.
  QWidget* Form() const;
  const IHudControls& HudControls() const { return FHudControls; }

 private:
  class TForm;
  void FormShown();
  void FormClosed();
  void EndLoops();

  QPointer<QWidget> FReferenceForm;
  QPointer<TForm> FForm;
  IHudControls FHudControls;
  std::string FText;
  double FBackgroundOpacity;
  TProc FShowProc;
  std::vector<QEventLoop*> FLoops;  // the modal loops of Show, innermost last
};

namespace detail {

// What the two control overlays share.
class TControlProgressHudBase : public TArcObject, public IProgressHud {
 public:
  ~TControlProgressHudBase() override;

  // Builds when not built, applies opacity and text, places the root in the
  // parent, then calls aProc at once. Does not wait.
  void Show(TProc aProc) override;
  void Hide() override;
  void SetText(const std::string& aText) override;

  QWidget* ParentControl() const { return FParentControl; }
  bool Shown() const { return FHudControls->Built(); }

 protected:
  TControlProgressHudBase(QWidget* aParentControl, double aBackgroundOpacity,
                          std::shared_ptr<THudControlsBase> aControls);

  QPointer<QWidget> FParentControl;  // not owned; may be null (nothing shows)
  std::shared_ptr<THudControlsBase> FHudControls;
  std::string FText;
  double FBackgroundOpacity;
};

}  // namespace detail

class TControlProgressHud;
using IControlProgressHud = std::shared_ptr<TControlProgressHud>;

// The control overlay with the standard controls.
class TControlProgressHud final : public detail::TControlProgressHudBase {
 public:
  TControlProgressHud(QWidget* aParentControl, double aBackgroundOpacity);

  TControlProgressHud& O() { return *this; }
  IHudControls HudControls() const { return std::static_pointer_cast<THudControls>(FHudControls); }
};

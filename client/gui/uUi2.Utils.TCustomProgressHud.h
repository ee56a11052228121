// uUi2.Utils.TCustomProgressHud: the light-coloured control overlay. Its
// box is 300 wide with text; text and indicator take colours, font family
// and size set through write-only properties, which take effect at the next
// build (a shown overlay keeps its look until hidden and shown again).
#pragma once

#include <QColor>
#include <QGraphicsColorizeEffect>
#include <QPointer>
#include <QString>
#include <memory>

#include "uVorn.Ui.ProgressHud.h"

class TCustomHudControls;
using ICustomHudControls = std::shared_ptr<TCustomHudControls>;

// The light set of overlay controls.
class TCustomHudControls final : public detail::THudControlsBase {
 public:
  static constexpr int kContentWidth = 300;

  TCustomHudControls& O() { return *this; }
  void Build(QWidget* aOwner) override;
  void Reset() override;

  // Write-only settings, read by the next Build.
  void SetTextColor(QColor aColor) { FTextColor = aColor; }
  void SetAniIndicatorColor(QColor aColor) { FAniIndicatorColor = aColor; }
  void SetTextFamily(const QString& aFamily) { FTextFamily = aFamily; }
  void SetTextSize(double aSize) { FTextSize = aSize; }
  // Kept for callers; the indicator's glow takes the indicator colour.
  void SetShadowColor(QColor aColor) { FShadowColor = aColor; }

  // The colour effect on the indicator; null while not built.
  QPointer<QGraphicsColorizeEffect> FFillRGB;

 protected:
  int ContentWidth() const override { return kContentWidth; }

 private:
  QColor FTextColor{Qt::black};
  QColor FAniIndicatorColor{Qt::black};
  QString FTextFamily;
  double FTextSize = 0;  // pixels; 0: the platform's default size
  QColor FShadowColor;
};

class TCustomControlProgressHud;
using ICustomControlProgressHud = std::shared_ptr<TCustomControlProgressHud>;

// The light control overlay.
class TCustomControlProgressHud final : public detail::TControlProgressHudBase {
 public:
  TCustomControlProgressHud(QWidget* aParentControl, double aBackgroundOpacity);

  TCustomControlProgressHud& O() { return *this; }
  ICustomHudControls HudControls() const {
    return std::static_pointer_cast<TCustomHudControls>(FHudControls);
  }

  void SetTextColor(QColor aColor) { HudControls()->SetTextColor(aColor); }
  void SetTextSize(double aSize) { HudControls()->SetTextSize(aSize); }
  void SetTextFamily(const QString& aFamily) { HudControls()->SetTextFamily(aFamily); }
  void SetAniIndicatorColor(QColor aColor) { HudControls()->SetAniIndicatorColor(aColor); }
};

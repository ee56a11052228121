#include "uUi2.Utils.TCustomProgressHud.h"

#include <QLabel>

void TCustomHudControls::Build(QWidget* aOwner) {
  Reset();
  // The background starts opaque; the overlay applies its own opacity next.
  detail::TAniIndicator* indicator = BuildTree(aOwner, {kContentWidth, 1.0, 15});
  // The indicator is drawn white and tinted, so it takes the colour exactly.
  indicator->SetColor(Qt::white);
  auto* fill = new QGraphicsColorizeEffect(indicator);
  fill->setColor(FAniIndicatorColor);
  fill->setStrength(1.0);
  indicator->setGraphicsEffect(fill);
  indicator->SetShadowColor(FAniIndicatorColor);
  FFillRGB = fill;

  QPalette palette = Text->palette();
  palette.setColor(QPalette::WindowText, FTextColor);
  Text->setPalette(palette);
  QFont font = Text->font();
  if (!FTextFamily.isEmpty()) {
    QStringList families = font.families();
    families.prepend(FTextFamily);
    families.removeDuplicates();
    font.setFamilies(families);
  }
  if (FTextSize > 0) font.setPixelSize(qRound(FTextSize));  // sizes count device-independent pixels
  Text->setFont(font);
}

void TCustomHudControls::Reset() {
  FFillRGB = nullptr;
  THudControlsBase::Reset();
}

TCustomControlProgressHud::TCustomControlProgressHud(QWidget* aParentControl, double aBackgroundOpacity)
    : TControlProgressHudBase(aParentControl, aBackgroundOpacity, std::make_shared<TCustomHudControls>()) {}

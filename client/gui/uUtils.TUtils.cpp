/*
 * Picks the standard overlay or the light one, gives the light one its colour, font family and
 * text size, and hands it to TProgressUtils::ProgressHud.
 */
#include "uUtils.TUtils.h"

#include "uUi2.Utils.TCustomProgressHud.h"
#include "uVorn.Ui.ProgressUtils.h"

namespace {
constexpr double kBackgroundOpacity = 0.2;
const QColor kLightColor = QColor::fromRgba(0xFFFFF1EA);
constexpr double kLightTextSize = 14;
}  // namespace

void TUiUtils::ProgressHud(QWidget* aControl, const std::string& aText, TProc aInitProc,
                           TProc aCompletionProc, bool aIsLightColor) {
  IProgressHudPtr hud;
  if (!aIsLightColor) {
    hud = std::make_shared<TControlProgressHud>(aControl, kBackgroundOpacity);
  } else {
    auto light = std::make_shared<TCustomControlProgressHud>(aControl, kBackgroundOpacity);
    // The text and the indicator share this colour: TCustomHudControls::Build tints the white
    // indicator with it.
    light->SetTextColor(kLightColor);
    light->SetAniIndicatorColor(kLightColor);
    light->SetTextFamily(QStringLiteral("微软雅黑"));
    light->SetTextSize(kLightTextSize);
    hud = light;
  }
  TProgressUtils::ProgressHud(
      hud, aText, false, nullptr, nullptr,
      [aInitProc = std::move(aInitProc)](const IProgressHudPtr&, const IUiQueuePtr&) {
        // Empty procedures are skipped, so either may be null.
        if (aInitProc) aInitProc();
      },
      [aCompletionProc = std::move(aCompletionProc)](const IProgressHudPtr&, bool) {
        if (aCompletionProc) aCompletionProc();
      },
      aControl);
}

// uUtils.TUtils: TUiUtils, the one-call busy overlay of the windows.
#pragma once

#include <string>

#include "rtl/Types.h"

class QWidget;

using kestrin::platform::TProc;

// Static operations only.
class TUiUtils {
 public:
  TUiUtils() = delete;

  // Covers aControl with a control overlay showing aText (light colours when
  // aIsLightColor), runs aInitProc on a worker thread of its own, then
  // aCompletionProc on the UI thread, then hides the overlay. Returns as soon
  // as the work is queued. When aControl is destroyed before the completion
  // would run (its dialog closed), the completion is dropped. A null aControl
  // shows nothing, but the work still runs. UI thread only.
  static void ProgressHud(QWidget* aControl, const std::string& aText, TProc aInitProc,
                          TProc aCompletionProc, bool aIsLightColor = false);
};

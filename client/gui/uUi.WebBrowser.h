// TFrmWebBrowser: the pop-up browser window, a separate non-modal window
// with a page of its own. The main window opens one for the customer
// service page and for every pop-up its pages ask for; a page in this
// window that opens a pop-up gets a window of its own the same way.
//
// The window shows the page title as its caption, keeps a hidden address
// line that Ctrl+F12 toggles, runs downloads through the save dialog with a
// bar at the bottom, and can queue a close procedure as a background task
// when it is closed. Closing only hides it: the main window frees every
// open one (OpenForms) at log-out and when it closes. UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "rtl/Types.h"

using kestrin::platform::TProc;

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class QUrl;

class TFrmWebBrowser : public QWidget {
  Q_OBJECT

 public:
  // Opens a new window on aUrl; earlier windows stay open. aOnClose (may
  // be empty) is queued as a task when the window is closed; aIsMax shows
  // it maximised. Only http and https addresses are opened: for any other
  // the result is null and no window appears.
  static TFrmWebBrowser* DoShowUrl(const QString& aUrl, TProc aOnClose, bool aIsMax);
  // DoShowUrl with the web API's base address followed directly by aUrl.
  static TFrmWebBrowser* DoShowServerUrl(const QString& aUrl, TProc aOnClose, bool aIsMax);
  // Opens the window a page asks for (window.open, a link to a new window)
  // on the page the engine made for it, so that its opener can still reach
  // it. Web addresses and blank pages only: for anything else the request
  // is left alone, the engine drops it and the result is null.
  static TFrmWebBrowser* DoShowPopup(QWebEngineNewWindowRequest& aRequest, bool aIsMax);
  // "about:blank" or no address: a pop-up its opener writes into or
  // navigates later.
  static bool IsBlankAddress(const QUrl& aUrl);

  // The one browser profile of every page of the program, the main
  // window's and these windows': one cookie store and storage, in memory
  // for the run (off the record, no cache folder). The engine's default
  // profile, which the engine keeps until after the last page is gone.
  static QWebEngineProfile* Profile();

  // Every window of this class that exists (shown or hidden), in the order
  // they were made. The main window frees them from the last to the first.
  static std::vector<TFrmWebBrowser*> OpenForms();
  // Frees every open window, the last made first.
  static void FreeOpenForms();

  ~TFrmWebBrowser() override;

  QWebEngineView* Browser() const { return Chromium1; }

 protected:
  void closeEvent(QCloseEvent* aEvent) override;  // FormCloseQuery
  void keyPressEvent(QKeyEvent* aEvent) override;  // FormKeyDown
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;  // Chromium1KeyEvent

 private:
  TFrmWebBrowser();

  void ToggleAddressLine();
  void WatchPageKeys();
  void Chromium1BeforeDownload(QWebEngineDownloadRequest* aDownload);
  void Chromium1DownloadUpdated(QWebEngineDownloadRequest* aDownload, qint64 aSpeed);
  void Chromium1BeforePopup(QWebEngineNewWindowRequest& aRequest);

  TProc FOnClose;
  QLineEdit* Edit1 = nullptr;
  QWebEngineView* Chromium1 = nullptr;
  QFrame* Panel1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QLabel* Label1 = nullptr;
};

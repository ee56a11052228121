// The pop-up browser window as a user meets it: the real browser engine on
// the stand-in web API's pages, keys through QTest, the save dialog through
// the hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <memory>
#include <optional>
#include <cstdlib>
#include <chrono>
#include <regex>
#include <thread>

#include "ConfigTestFixture.h"
#include "TestSupport.h"
#include "local_http_server.h"
#include "dialogs/Dialogs.h"
#include "uBiz.Task.TTaskManager.h"
#include "uUi.WebBrowser.h"
#include "webapi.h"
#include "webapi_server.h"

using namespace testsupport;
namespace platform = kestrin::platform;

namespace {

// With KESTRIN_GRAB_DIR set, a picture of the window to look at. The page
// paints a little after it has loaded; the pause is for the picture only.
void SaveGrab(QWidget* aWidget, const char* aName) {
  // Nothing happens unless the variable is set, so ordinary runs never wait; the picture is saved
  // as aName.png in that directory.
  if (const char* dir = std::getenv("KESTRIN_GRAB_DIR")) {
    QTest::qWait(300);
    aWidget->grab().save(QString("%1/%2.png").arg(dir, aName));
  }
}

// Each test gets its own web API server and a freshly built task manager. TearDown undoes this in
// reverse order, frees every browser window and clears the dialog hooks.
class WebBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApp();
    // Url builds every address with the port that Start returns, so a port that is not positive
    // ends the test here.
    FPort = FServer.Start(0);
    ASSERT_GT(FPort, 0);
    // The task manager has to be built and initialized before any window is opened, because
    // closing a window can queue a task into it. TearDown runs Uninit, Release and
    // UnitFinalization, the reverse of these steps.
    TTaskManager::UnitInitialization();
    TTaskManager::SingletonFactory().Build();
    TTaskManager::SingletonFactory().Init();
  }
  void TearDown() override {
    // Closed windows are only hidden and stay in OpenForms, so they are freed here or the next
    // test would find them still in the list.
    TFrmWebBrowser::FreeOpenForms();
    // The save hooks capture the test's locals by reference, and those locals are gone once the
    // test ends, so the hooks are reset to empty.
    platform::SetDialogHooksForTesting({});
    TTaskManager::SingletonFactory().Uninit();
    TTaskManager::SingletonFactory().Release();
    TTaskManager::UnitFinalization();
  }

  QString Url(const std::string& aPath) const {
    return QString::fromStdString("http://127.0.0.1:" + std::to_string(FPort) + "/" + aPath);
  }
  // The loadFinished argument is ignored, so a failed load also ends the wait. The connection is
  // dropped before returning so the lambda can never write to the local after the function has
  // returned.
  static bool WaitLoaded(TFrmWebBrowser* aForm) {
    bool loaded = false;
    auto connection =
        QObject::connect(aForm->Browser(), &QWebEngineView::loadFinished, aForm, [&](bool) { loaded = true; });
    bool ok = RunEventsUntil([&] { return loaded; }, 20000);
    QObject::disconnect(connection);
    return ok;
  }
  // Runs a script in the page and waits for its result.
  static QVariant Eval(TFrmWebBrowser* aForm, const QString& aScript) {
    // Held by the callback too: a late answer must not write into a gone frame.
    auto answer = std::make_shared<std::optional<QVariant>>();
    aForm->Browser()->page()->runJavaScript(aScript, [answer](const QVariant& v) { *answer = v; });
    EXPECT_TRUE(RunEventsUntil([&] { return answer->has_value(); }, 10000)) << aScript.toStdString();
    return answer->value_or(QVariant());
  }
  // Finds a child widget by its object name and returns null if there is none; callers that ask
  // for "Panel1" use the result without checking it.
  static QWidget* Part(TFrmWebBrowser* aForm, const char* aName) { return aForm->findChild<QWidget*>(aName); }

  standin::WebApi FApi{"", nullptr};
  // FServer is declared after FApi, so it is constructed after the API it serves and destroyed
  // before it.
  standin::WebApiServer FServer{FApi};
  int FPort = 0;
};

// Each DoShowUrl call returns a new window; true opens it maximized. OpenForms lists the windows
// in the order they were opened.
TEST_F(WebBrowserTest, EachCallOpensAWindowCaptionedByItsPage) {
  TFrmWebBrowser* first = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, true);
  TFrmWebBrowser* second = TFrmWebBrowser::DoShowUrl(Url("client/extract.html"), nullptr, false);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(TFrmWebBrowser::OpenForms(), (std::vector<TFrmWebBrowser*>{first, second}));
  EXPECT_TRUE(first->isVisible() && second->isVisible());
  EXPECT_TRUE(first->isMaximized());
  EXPECT_FALSE(second->isMaximized());
  EXPECT_FALSE(first->isModal() || second->isModal());
  // The captions come from the pages' titles, which arrive only after the pages load, so they are
  // polled.
  EXPECT_TRUE(RunEventsUntil([&] { return first->windowTitle() == "输入法" && second->windowTitle() == "划词翻译"; }));

  // The caption follows the page's title as it changes.
  Eval(second, "document.title = '新标题'");
  EXPECT_TRUE(RunEventsUntil([&] { return second->windowTitle() == "新标题"; }));
  EXPECT_EQ(first->windowTitle(), "输入法");

  SaveGrab(first, "webbrowser");

  // Deleting a window directly, rather than through FreeOpenForms, also removes it from the list.
  delete first;  // freeing a window takes it out of the list
  EXPECT_EQ(TFrmWebBrowser::OpenForms(), std::vector<TFrmWebBrowser*>{second});
  TFrmWebBrowser::FreeOpenForms();
  EXPECT_TRUE(TFrmWebBrowser::OpenForms().empty());
}

TEST_F(WebBrowserTest, OnlyWebAddressesAreOpened) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>", "about:blank",
                          "", "ftp://127.0.0.1/x", "http://", "kestrin://open"}) {
    EXPECT_EQ(TFrmWebBrowser::DoShowUrl(url, nullptr, true), nullptr) << url;
  }
  EXPECT_TRUE(TFrmWebBrowser::OpenForms().empty());
  // The scheme check ignores case. Only the returned window is checked, so nothing has to answer
  // on port 1.
  EXPECT_NE(TFrmWebBrowser::DoShowUrl("HTTPS://127.0.0.1:1/", nullptr, false), nullptr);
}

TEST_F(WebBrowserTest, CtrlF12TogglesTheAddressLineFromWindowAndPage) {
  TFrmWebBrowser* form = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(form);
  ASSERT_TRUE(WaitLoaded(form));
  // The cast relies on "Edit1" being a QLineEdit; the address line starts hidden and holds the
  // loaded address.
  auto* edit = static_cast<QLineEdit*>(Part(form, "Edit1"));
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(edit->text(), Url("client/index.html"));

  QTest::keyClick(form, Qt::Key_F12);  // F12 alone does nothing
  EXPECT_FALSE(edit->isVisible());
  QTest::keyClick(form, Qt::Key_F12, Qt::ControlModifier);
  EXPECT_TRUE(edit->isVisible());
  SaveGrab(form, "webbrowser-address");
  // Ctrl+Shift+F12 still toggles the line: only Ctrl is tested for, and other modifiers are not
  // looked at.
  QTest::keyClick(form, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);  // other keys not examined
  EXPECT_FALSE(edit->isVisible());

  // With the page focused: the line toggles once and the page still gets the key.
  Eval(form, "window.keys = 0; document.addEventListener('keydown', e => { if (e.key === 'F12') ++window.keys; })");
  // Keys must be sent to the view's focus proxy to reach the page itself and not only the window.
  QWidget* page = form->Browser()->focusProxy();
  ASSERT_TRUE(page);
  page->setFocus();
  QTest::keyClick(page, Qt::Key_F12, Qt::ControlModifier);
  // The line is already visible right after the click, while the page's count arrives
  // asynchronously and has to be polled.
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(RunEventsUntil([&] { return Eval(form, "window.keys").toInt() == 1; }));
  Eval(form, "0");  // one more round trip: a key coming back to the window would have toggled by now
  EXPECT_TRUE(edit->isVisible());
  QTest::keyClick(page, Qt::Key_F12, Qt::ControlModifier);
  EXPECT_TRUE(RunEventsUntil([&] { return Eval(form, "window.keys").toInt() == 2; }));
  EXPECT_FALSE(edit->isVisible());
  // F12 without Ctrl reaches the page (count 3) but leaves the line hidden.
  QTest::keyClick(page, Qt::Key_F12);
  EXPECT_TRUE(RunEventsUntil([&] { return Eval(form, "window.keys").toInt() == 3; }));
  EXPECT_FALSE(edit->isVisible());

  // The address line follows the main frame, not a sub-frame.
  Eval(form,
       "var f = document.createElement('iframe'); f.src = '/client/extract.html'; document.body.appendChild(f); 0");
  EXPECT_TRUE(RunEventsUntil([&] {
    // This waits until the sub-frame has loaded, shown by its title, before checking that the
    // address line did not follow it.
    return Eval(form, "document.querySelector('iframe').contentDocument.title").toString() == "划词翻译";
  }));
  EXPECT_EQ(edit->text(), Url("client/index.html"));
  Eval(form, "location.href = '/client/extract.html'");
  EXPECT_TRUE(RunEventsUntil([&] { return edit->text() == Url("client/extract.html"); }));
}

TEST_F(WebBrowserTest, DownloadGoesWhereTheSaveDialogSays) {
  TempDir dir;
  const QString target = QString::fromStdString(dir.Path() + "/saved.bin");
  QString suggested;
  bool barShownAtDialog = false;
  TFrmWebBrowser* form = nullptr;
  // The hook records the suggested name and whether the download panel was already showing when
  // the dialog was asked. It returns the path to save to. The `form &&` check guards against form
  // still being null.
  platform::SetDialogHooksForTesting({.save = [&](const QString& aSuggested) {
    suggested = aSuggested;
    barShownAtDialog = form && Part(form, "Panel1")->isVisible();
    SaveGrab(form, "webbrowser-download");
    return target;
  }});
  form = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(form && WaitLoaded(form));
  auto* label = static_cast<QLabel*>(Part(form, "Label1"));
  auto* bar = static_cast<QProgressBar*>(Part(form, "ProgressBar1"));
  EXPECT_FALSE(Part(form, "Panel1")->isVisible());

  Eval(form, "location.href = '/download/report.bin?size=1536'");
  // Both conditions are needed: the file reaching its full 1536 bytes, and the panel being hidden
  // after the download ends.
  ASSERT_TRUE(RunEventsUntil([&] { return QFileInfo(target).size() == 1536 && !Part(form, "Panel1")->isVisible(); }));
  EXPECT_TRUE(barShownAtDialog);
  EXPECT_EQ(QFileInfo(suggested).fileName(), "report.bin");
  EXPECT_EQ(ReadFile(target.toStdString()).substr(0, 16), "Kestrin download");
  // 1536 bytes is shown as "2K" for both the received and the total amount. The speed must be
  // digits and dots followed by one unit letter.
  EXPECT_TRUE(std::regex_match(label->text().toStdString(), std::regex("2K / 2K 当前网速: [0-9.]+[BKMG]")))
      << label->text().toStdString();
  EXPECT_EQ(bar->maximum(), 1536);
  EXPECT_EQ(bar->value(), 1536);

  // Cancelled in the dialog: nothing saved, the bar gone.
  platform::SetDialogHooksForTesting({.save = [&](const QString&) {
    barShownAtDialog = Part(form, "Panel1")->isVisible();
    return QString();
  }});
  barShownAtDialog = false;
  Eval(form, "location.href = '/download/other.bin'");
  // No file will appear to wait for, so the test waits for the hook itself to have run.
  ASSERT_TRUE(RunEventsUntil([&] { return barShownAtDialog; }));
  EXPECT_FALSE(Part(form, "Panel1")->isVisible());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.Path() + "/other.bin")));
}

TEST_F(WebBrowserTest, DownloadLineWhileBytesArrive) {
  // Each download stops after 512 bytes until the test has looked.
  std::atomic<bool> release{false};
  // At offset 0 it writes 512 bytes and returns. The next call blocks until the test sets release,
  // or the server is stopping so a failed test cannot hang it. It then writes the rest: at offset
  // 512 that is 1536 − 512 = 1024 bytes.
  auto firstPart = [&](httplib::DataSink& aSink, size_t aOffset, const testing_support::LocalHttpServer* aServer) {
    static const std::string kBytes(1536, 'k');
    if (aOffset == 0) return aSink.write(kBytes.data(), 512);
    while (!release && !aServer->Stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return aSink.write(kBytes.data() + aOffset, 1536 - aOffset);
  };
  const testing_support::LocalHttpServer* self = nullptr;
  testing_support::LocalHttpServer files([&](httplib::Server& aServer) {
    aServer.Get("/known.bin", [&](const httplib::Request&, httplib::Response& aRes) {
      // A declared length of 1536 gives the browser a known total for this file.
      aRes.set_content_provider(1536, "application/octet-stream",
                                [&](size_t aOffset, size_t, httplib::DataSink& aSink) {
                                  return firstPart(aSink, aOffset, self);
                                });
    });
    aServer.Get("/unknown.bin", [&](const httplib::Request&, httplib::Response& aRes) {
      // The chunked reply carries no length, and the stream ends once 1536 bytes have been sent.
      aRes.set_chunked_content_provider("application/octet-stream", [&](size_t aOffset, httplib::DataSink& aSink) {
        if (aOffset >= 1536) {
          aSink.done();
          return true;
        }
        return firstPart(aSink, aOffset, self);
      });
    });
  });
  self = &files;

  TempDir dir;
  // Each download is saved in the temporary directory under the file name the browser suggests.
  platform::SetDialogHooksForTesting(
      {.save = [&](const QString& aSuggested) { return QString::fromStdString(dir.Path()) + "/" + QFileInfo(aSuggested).fileName(); }});
  TFrmWebBrowser* form = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(form && WaitLoaded(form));
  auto* label = static_cast<QLabel*>(Part(form, "Label1"));
  auto* bar = static_cast<QProgressBar*>(Part(form, "ProgressBar1"));

  struct Case {
    const char* path;
    const char* midLabel;  // with 512 of 1,536 bytes received
    int midMaximum;        // 0: a busy bar
  };
  // With a known length the label reads "512B / 2K" and the bar runs to 1536. With an unknown
  // length the total reads "0B" and the bar has maximum 0 and value 0.
  const Case cases[] = {
      {"known.bin", "512B / 2K 当前网速: [0-9.]+[BKMG]", 1536},
      {"unknown.bin", "512B / 0B 当前网速: [0-9.]+[BKMG]", 0},
  };
  for (const auto& c : cases) {
    // The flag is reset before each case so the server holds back every download after its first
    // 512 bytes.
    release = false;
    Eval(form, QString("location.href = '%1'").arg(QString::fromStdString(files.Url("/") + c.path)));
    // A label starting with "512B" means the first part has arrived and the server is holding the
    // rest.
    ASSERT_TRUE(RunEventsUntil([&] { return label->text().startsWith("512B"); })) << c.path;
    EXPECT_TRUE(Part(form, "Panel1")->isVisible());
    EXPECT_TRUE(std::regex_match(label->text().toStdString(), std::regex(c.midLabel))) << label->text().toStdString();
    EXPECT_EQ(bar->maximum(), c.midMaximum) << c.path;
    EXPECT_EQ(bar->value(), c.midMaximum ? 512 : 0) << c.path;
    SaveGrab(form, c.midMaximum ? "download-known" : "download-unknown");
    // Letting the rest through should finish the file and hide the panel.
    release = true;
    const std::string saved = dir.Path() + "/" + c.path;
    EXPECT_TRUE(RunEventsUntil([&] { return !Part(form, "Panel1")->isVisible(); })) << c.path;
    EXPECT_EQ(ReadFile(saved), std::string(1536, 'k')) << c.path;
  }
}

TEST_F(WebBrowserTest, PagePopUpsOpenTheirOwnWindowForWebAddressesOnly) {
  TFrmWebBrowser* form = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(form && WaitLoaded(form));
  // Refused: no window.
  for (const char* target : {"kestrin://open", "file:///etc/passwd", "data:text/html,<b>x</b>", "javascript:1",
                             "about:srcdoc"}) {
    Eval(form, QString("window.open('%1', '_blank'); 0").arg(target));
    QTest::qWait(100);  // had it opened, it would be there by now
    EXPECT_EQ(TFrmWebBrowser::OpenForms().size(), 1u) << target;
  }
  // The relative path is resolved against the opener's address, which makes it a web address, so a
  // window is opened for it.
  Eval(form, "window.open('/client/extract.html', '_blank'); 0");
  ASSERT_TRUE(RunEventsUntil([&] { return TFrmWebBrowser::OpenForms().size() == 2; }));
  // New windows are appended, so the pop-up is the last entry in the list.
  TFrmWebBrowser* popUp = TFrmWebBrowser::OpenForms().back();
  EXPECT_TRUE(popUp->isVisible());
  EXPECT_TRUE(RunEventsUntil([&] { return popUp->windowTitle() == "划词翻译"; }));
  // The page that opened it may close it again.
  Eval(form, "0");
  // The pop-up closes itself from its own page, and that hides the window.
  popUp->Browser()->page()->runJavaScript("window.close()");
  EXPECT_TRUE(RunEventsUntil([&] { return !popUp->isVisible(); }));
}

TEST_F(WebBrowserTest, BlankPopUpsOpenForTheirOpenerToWriteOrNavigate) {
  TFrmWebBrowser* form = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(form && WaitLoaded(form));
  // Written into by its opener.
  Eval(form, "window.w1 = window.open('', '_blank'); 0");
  ASSERT_TRUE(RunEventsUntil([] { return TFrmWebBrowser::OpenForms().size() == 2; }));
  TFrmWebBrowser* written = TFrmWebBrowser::OpenForms().back();
  Eval(form, "w1.document.title = '写入'; 0");
  EXPECT_TRUE(RunEventsUntil([&] { return written->windowTitle() == "写入"; }));
  EXPECT_TRUE(written->isVisible());
  // Content too, which the pop-up then has to paint.
  Eval(form, "w1.document.body.innerHTML = '<p id=\"p\">写入的段落</p>'; 0");
  // Reading the content back from the pop-up's own page shows it received what its opener wrote.
  EXPECT_EQ(Eval(written, "document.getElementById('p').textContent").toString(), "写入的段落");
  SaveGrab(written, "webbrowser-blank-popup-written");
  // Found again by its name without an address, it keeps what was written;
  // so does the page itself, asked for as "_self".
  Eval(form, "window.kept = window.open('about:blank', 'kept'); 0");
  ASSERT_TRUE(RunEventsUntil([] { return TFrmWebBrowser::OpenForms().size() == 3; }));
  TFrmWebBrowser* kept = TFrmWebBrowser::OpenForms().back();
  Eval(form, "kept.document.title = '留存'; 0");
  EXPECT_TRUE(RunEventsUntil([&] { return kept->windowTitle() == "留存"; }));
  // Opening again by the same name with no address returns the existing window, with no new window
  // and its title kept.
  EXPECT_EQ(Eval(form, "window.open('', 'kept') === kept && kept.document.title").toString(), "留存");
  EXPECT_EQ(Eval(form, "window.open('', '_self') === window").toBool(), true);
  QTest::qWait(300);  // a navigation it had started would have blanked them by now
  EXPECT_EQ(Eval(kept, "document.title").toString(), "留存");
  EXPECT_EQ(form->Browser()->url().toString(), Url("client/index.html"));
  // The closed window stays in OpenForms: form, written and kept make 3, so the next pop-up makes
  // 4.
  kept->close();
  // Navigated by its opener to a page of the site.
  Eval(form, "window.w2 = window.open('about:blank', '_blank'); 0");
  ASSERT_TRUE(RunEventsUntil([] { return TFrmWebBrowser::OpenForms().size() == 4; }));
  TFrmWebBrowser* navigated = TFrmWebBrowser::OpenForms().back();
  Eval(form, "w2.location = '/client/extract.html'; 0");
  EXPECT_TRUE(RunEventsUntil([&] { return navigated->windowTitle() == "划词翻译"; }));
  SaveGrab(navigated, "webbrowser-blank-popup");
  // A local file is still out of its reach.
  Eval(form, "w2.location = 'file:///etc/passwd'; 0");
  QTest::qWait(300);
  EXPECT_EQ(navigated->Browser()->url().scheme(), "http");
}

// Records the addresses handed to the desktop for schemes it handles.
class TDesktopUrls : public QObject {
  Q_OBJECT

 public:
  QStringList Urls;
 public slots:
  // QDesktopServices calls this slot by its name, "Open"; for that it has to be a slot, hence
  // Q_OBJECT and the moc include at the end of the file.
  void Open(const QUrl& aUrl) { Urls << aUrl.toString(); }
};

TEST_F(WebBrowserTest, LinksOfOtherSchemesAreNotHandedToTheDesktop) {
  TDesktopUrls desktop;
  // Any kestrin link handed to the desktop would land in desktop.Urls.
  QDesktopServices::setUrlHandler("kestrin", &desktop, "Open");
  TFrmWebBrowser* form = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(form && WaitLoaded(form));
  QWidget* page = form->Browser()->focusProxy();
  ASSERT_TRUE(page);
  // A click on a page-wide link, as a user makes it.
  auto clickLink = [&](const QString& aHref) {
    // The link fills the whole viewport, so a click at (60, 60) lands on it wherever the page lays
    // it out.
    Eval(form, QString("document.body.innerHTML = '<a id=\"l\" href=\"%1\" style=\"display:block;"
                       "position:fixed;left:0;top:0;width:100%;height:100%\">x</a>'; 0")
                   .arg(aHref));
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(60, 60));
  };
  clickLink("kestrin://open");
  clickLink("/client/extract.html");  // a known point: this one is followed after the first
  // On a loaded machine a click can come before the page has laid the link
  // out; the link is clicked again then.
  const auto followed = [&] { return form->windowTitle() == "划词翻译"; };
  // There are up to four extra clicks, each followed by a wait of up to 2.5 seconds.
  for (int i = 0; i < 4 && !RunEventsUntil(followed, 2500); ++i)
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(60, 60));
  ASSERT_TRUE(RunEventsUntil(followed, 2500));
  EXPECT_TRUE(desktop.Urls.isEmpty()) << desktop.Urls.join(" ").toStdString();
  // The handler is removed so it does not point at desktop after the test ends.
  QDesktopServices::unsetUrlHandler("kestrin");
}

TEST_F(WebBrowserTest, ClosingQueuesTheCloseProcedureOnlyWhenGiven) {
  TFrmWebBrowser* plain = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), nullptr, false);
  ASSERT_TRUE(plain);
  // Without a procedure, closing only hides the window and no task "123" is queued.
  plain->close();
  EXPECT_FALSE(plain->isVisible());
  EXPECT_EQ(TTaskManager::Instance().GetTask("123"), nullptr);
  EXPECT_EQ(TFrmWebBrowser::OpenForms().size(), 1u);  // hidden, not freed

  std::atomic<int> runs{0};
  TFrmWebBrowser* withProc = TFrmWebBrowser::DoShowUrl(Url("client/index.html"), [&] { ++runs; }, false);
  ASSERT_TRUE(withProc);
  withProc->close();
  EXPECT_FALSE(withProc->isVisible());
  // With a procedure, closing queues task "123", and the procedure runs once through the task
  // manager.
  ITask task = TTaskManager::Instance().GetTask("123");
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Name(), "发送日志");
  EXPECT_TRUE(RunEventsUntil([&] { return runs.load() == 1; }));
  // Both closed windows are still listed.
  EXPECT_EQ(TFrmWebBrowser::OpenForms().size(), 2u);
}

}  // namespace

namespace {

class ServerUrlTest : public configtest::ConfigFixture {};

TEST_F(ServerUrlTest, ServerPagesOpenUnderTheWebApiAddress) {
  Start();
  // The address is given relative to the web API address that Start sets up.
  TFrmWebBrowser* form = TFrmWebBrowser::DoShowServerUrl("client/index.html", nullptr, true);
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isMaximized());
  EXPECT_TRUE(RunEventsUntil([&] { return form->windowTitle() == "输入法"; }));
  // The loaded address is exactly FUrl followed by the path, with no separator added between them.
  EXPECT_EQ(form->Browser()->url().toString().toStdString(), FUrl + "client/index.html");
  // This fixture has no TearDown that frees windows, so the test frees them itself.
  TFrmWebBrowser::FreeOpenForms();
}

}  // namespace

#include "uUi.WebBrowser_test.moc"

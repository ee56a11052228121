#include "uVclMessage.h"

#include "uBiz.Config.TConfigManager.h"
#include "uBiz.TBusinessManager.h"
#include "uLog.h"
#include "uUi.Main.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() {
  TLog::O(lolDebug, "TForm2.Create");
  std::string error;
  kestrin::platform::WindowEndpoint::Handlers handlers;
  handlers.OnMessage = [this](const kestrin::platform::WindowMessage& aMsg) { return WndProc(aMsg); };
  FEndpoint = kestrin::platform::WindowEndpoint::Listen(MESSAGE_WINDOW_TITLE, std::move(handlers), &error);
  if (!FEndpoint) TLog::O(lolWorn, "消息窗口无法注册: %s", {error});
  Form2 = this;
}

TForm2::~TForm2() {
  TLog::O(lolDebug, "TForm2.Destroy");
  if (Form2 == this) Form2 = nullptr;
}

std::int64_t TForm2::WndProc(const kestrin::platform::WindowMessage& aMsg) {
  try {
    switch (aMsg.Msg) {
      case WM_DATA_MESSAGE: DataMessage(aMsg.LParam); break;
      case WM_LOGINED: Logined(aMsg.WParam); break;
      default: break;
    }
  } catch (const std::exception& e) {
    // Ends the handling of this message only; the user sees nothing.
    TLog::O(lolError, "消息 %u 处理失败: %s", {aMsg.Msg, e.what()});
  }
  return 0;
}

void TForm2::DataMessage(std::int64_t aPage) {
  TLog::O(lolDebug, "Start :DataMessage: %d", {static_cast<long long>(aPage)});
  // Values outside 0..5 (negative ones included) are ignored by the window.
  if (FrmMain) FrmMain->SelectOutsidePage(aPage);
}

void TForm2::Logined(std::uint64_t aWParam) {
  TLog::O(lolDebug, "Start :接收消息: %d ", {static_cast<unsigned long long>(aWParam)});
  uBizConfigDetail::OutputDebugString("接收消息" + std::to_string(aWParam));
  TConfigManager& cm = ConfigManager();
  if (aWParam == 1) {
    cm.Unlogin(false);
    // The dialog already open asks for the login; a second one over it
    // would only have to be closed twice.
    if (FrmMain && !FrmMain->LoginDialogOpen()) FrmMain->SetLogin(false);
    return;
  }
  const std::string before = cm.LoginInfo().UserName;
  cm.ReReadLoginIni();
  const std::string after = cm.LoginInfo().UserName;
  TLog::O(lolDebug, "Start : Islogined %s mLoginUser: %s oginInfo.UserName: %s",
          {cm.IsLogined() ? "-1" : "0", before, after});
  if (!cm.IsLogined() || before != after) {
    if (FrmMain) FrmMain->StartLogin();
  }
}

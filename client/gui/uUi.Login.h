// TFrmLogin: the modal log-in and registration dialog. The main window
// creates one for each showing, runs exec() and treats mrLoginOk as a
// successful login; any other result ends the program.
//
// Three pages without tab headers, changed with a slide: 0 log-in, 1 the
// account to register or reset, 2 the code and the new password. The log-in
// runs on a progress worker behind an overlay over LayLogining (the top bar
// with BtnClose stays usable); registration and reset ask the web API on
// the UI thread.
//
// Closing the dialog while a log-in runs is allowed: the completion is tied
// to the dialog and does nothing once the dialog has closed or is gone.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QParallelAnimationGroup;
class QPushButton;
class QTimer;

// exec() results: the log-in succeeded, or BtnClose was pressed. Closing the
// window any other way (Escape, the window manager) gives QDialog::Rejected.
inline constexpr int mrLoginOk = QDialog::Accepted;  // 1
inline constexpr int mrLoginClose = 8;

class TFrmLogin : public QDialog {
 public:
  explicit TFrmLogin(QWidget* AOwner = nullptr);
  ~TFrmLogin() override;

  // Set before showing: true for the start-up log-in (it then logs in with
  // the remembered account 10 ms after showing when the box is checked),
  // false after a log-out.
  void SetAutoLogin(bool aValue) { FAutoLogin = aValue; }
  // Log in now with the stored account, whatever the box says (a sibling
  // reported a log-in). The siblings are not told again after a
  // registration or reset from this dialog.
  void StartLogin();

  // The page shown: 0 log-in, 1 account entry, 2 code and password.
  int TabIndex() const { return FTabIndex; }
  // True while a log-in runs behind the overlay.
  bool LoginRunning() const { return FLoginRunning; }

  // The countdown's interval (1,000 ms); a test makes it long and ticks by
  // hand instead.
  void SetCountdownIntervalForTesting(int aMs);
  void TickCountdownForTesting() { Timer1Timer(); }
  bool CountdownRunningForTesting() const;
  // Log-in completions that have arrived, for any dialog, acted on or not.
  static int LoginCompletionsForTesting() { return FLoginCompletions; }

 protected:
  void showEvent(QShowEvent* aEvent) override;

 public:
  void done(int aResult) override;

 private:
  void BuildLayout();
  QWidget* BuildLoginPage();
  QWidget* BuildAccountPage();
  QWidget* BuildCodePage();
  void BindHandlers();
  void SetTabIndex(int aIndex);  // with the slide

  void FormShow();
  void BtnLoginClick();
  void BtnForgetPwdClick(QPushButton* aSender);
  void BtnGetCodeClick();
  void BtnReCodeClick();
  void BtnConfirmClick();
  void ChkAutoLoginChange();
  void StoreAutoLogin();
  void EdtNameKeyDown();
  void EdtPsdKeyDown();
  void EdtRegKeyDown();
  void EdtRegCodeKeyDown(QLineEdit* aSender);
  void Timer1Timer();
  void Timer2Timer();

  void LoginIng(const std::string& aUserName, const std::string& aPwd);
  static bool DoLogin(const std::string& aUserName, const std::string& aPwd, bool aSendMsg);
  void Message(const QString& aText);

  bool FAutoLogin = false;
  int FTime = 0;
  bool FSendMsg = true;
  bool FClosed = false;
  bool FLoginRunning = false;
  // The stored account of a login asked for while one ran, taken when it was
  // asked for (a failing login empties the account); tried after that one
  // if it fails.
  std::optional<std::pair<std::string, std::string>> FLoginAgain;
  bool FShownOnce = false;
  int FTabIndex = 0;

  QWidget* TabControl1 = nullptr;
  QWidget* FPages[3] = {};
  QPointer<QParallelAnimationGroup> FSlide;
  QWidget* TopBar = nullptr;
  QWidget* LayLogining = nullptr;
  QPushButton* BtnClose = nullptr;
  QLabel* Image1 = nullptr;
  QLineEdit* EdtName = nullptr;
  QLineEdit* EdtPsd = nullptr;
  QCheckBox* ChkAutoLogin = nullptr;
  QPushButton* BtnForgetPwd = nullptr;
  QPushButton* BtnLogin = nullptr;
  QPushButton* BtnReg = nullptr;
  QLabel* Text1 = nullptr;
  QLineEdit* EdtReg = nullptr;
  QPushButton* BtnGetCode = nullptr;
  QPushButton* BtnBack = nullptr;
  QLabel* Text2 = nullptr;
  QLineEdit* EdtRegName = nullptr;
  QLineEdit* EdtRegCode = nullptr;
  QPushButton* BtnReCode = nullptr;
  QLineEdit* EdtRegPwd = nullptr;
  QLineEdit* EdtRegPwd1 = nullptr;
  QPushButton* BtnConfirm = nullptr;
  QPushButton* CornerButton3 = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* Timer2 = nullptr;

  static inline int FLoginCompletions = 0;  // UI thread only
};

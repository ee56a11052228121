#include "uUi.Main.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "uLog.h"

TFrmMain* FrmMain = nullptr;

namespace {

struct TabButton {
  const char* Name;
  const char* Caption;
  int Tag;
  bool Visible;
};

// Left to right on screen.
constexpr TabButton kTabs[] = {
    {"BtnTranslation", "在线翻译", 3, true}, {"BtnCorpus", "语料", 2, true},
    {"BtnTerm", "术语", 1, true},            {"BtnHistory", "制作语料", 0, true},
    {"BtnKestrin", "输入法", 4, true},       {"BtnSwiftvert", "KestrinSwiftvert", 5, false},
};

// Outside numbering to the window's Tag.
int TagOfOutsidePage(std::int64_t aPage) {
  switch (aPage) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    default: return -1;
  }
}

}  // namespace

TFrmMain::TFrmMain(QWidget* aParent) : QWidget(aParent) {
  TLog::O(lolDebug, "TFrmMain.Create");
  setWindowTitle(QString::fromUtf8(MAIN_WINDOW_TITLE));
  resize(1070, 690);
  auto* top = new QHBoxLayout;
  FTabs = new QButtonGroup(this);
  FTabs->setExclusive(true);
  for (const auto& tab : kTabs) {
    auto* button = new QPushButton(QString::fromUtf8(tab.Caption), this);
    button->setObjectName(QString::fromLatin1(tab.Name));
    button->setCheckable(true);
    button->setVisible(tab.Visible);
    FTabs->addButton(button, tab.Tag);
    top->addWidget(button);
  }
  top->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addStretch();

  std::string error;
  kestrin::platform::WindowEndpoint::Handlers handlers;
  handlers.OnActivate = [this](std::uint32_t aFlags) { ActivateFromOutside(aFlags); };
  FEndpoint = kestrin::platform::WindowEndpoint::Listen(MAIN_WINDOW_TITLE, std::move(handlers), &error);
  if (!FEndpoint) TLog::O(lolWorn, "主窗口无法注册: %s", {error});
  FrmMain = this;
}

TFrmMain::~TFrmMain() {
  TLog::O(lolDebug, "TFrmMain.Destroy");
  if (FrmMain == this) FrmMain = nullptr;
}

bool TFrmMain::SelectOutsidePage(std::int64_t aPage) {
  const int tag = TagOfOutsidePage(aPage);
  if (tag < 0) return false;
  QAbstractButton* button = FTabs->button(tag);
  if (!button || button->isChecked()) return false;
  button->setChecked(true);
  TLog::O(lolDebug, "选择页面 %d", {tag});
  return true;
}

int TFrmMain::CheckedTab() const { return FTabs->checkedId(); }

void TFrmMain::ActivateFromOutside(std::uint32_t aFlags) {
  ++FActivations;
  TLog::O(lolDebug, "主窗口激活 %u", {aFlags});
  // Shown, not restored: a minimised window stays minimised but visible.
  if ((aFlags & kestrin::platform::kActivateShowOwnerIfMinimized) && isMinimized()) show();
  raise();
  activateWindow();
}

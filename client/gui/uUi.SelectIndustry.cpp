/*
 * Builds and runs the industry picker. The constructor lays out one check box per entry of
 * kIndustries in a six-column grid, plus a hidden memo. GetIndustry loads the profile's stored
 * industries into these widgets, runs the dialog and hands back FSpecialty. Every box toggle goes
 * through CheckBox65Change, which keeps FSpecialty equal to the checked captions in checking order
 * and refuses a check past uBizProfile::kMaxIndustries. The confirm button counts boxes and memo
 * entries together, then closes with OK.
 */
#include "uUi.SelectIndustry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/Dialogs.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.Profile.h"
#include "uBiz.TBusinessManager.h"
#include "uUi.DialogFrame.h"

using kestrin::platform::ShowMessage;
using namespace uUiDialogFrame;

namespace {

// These captions are matched against the profile's stored Specialty. A stored entry that no longer
// equals a caption lands in the memo instead of on a box.
const char* const kIndustries[] = {"法律", "机械", "医学", "IT",   "汽车", "建筑", "金融", "生物", "工程", "电力",
                                   "化工", "石油", "地质", "电气", "电子", "航空", "农业", "能源", "运输"};

}  // namespace

TFrmIndustry::TFrmIndustry() {
  setObjectName("FrmIndustry");
  setWindowTitle("选择专注的行业领域");
  QVBoxLayout* panel = MakeFrame(this, 640, 480);

  auto* titleRow = new QHBoxLayout();
  auto* title = new QLabel("选择专注的行业领域", this);
  title->setObjectName("Text1");
  auto* most = new QLabel("（最多15个）", this);
  most->setStyleSheet("color: #888888;");
  MoveWindowBy(title);
  titleRow->addWidget(title);
  titleRow->addWidget(most);
  titleRow->addStretch(1);
  panel->addLayout(titleRow);
  panel->addSpacing(12);

  auto* FlowLayout1 = new QGridLayout();
  FlowLayout1->setHorizontalSpacing(18);
  FlowLayout1->setVerticalSpacing(16);
  // Box n goes to row n / 6, column n % 6. The 19 boxes therefore fill four rows, and the last (n
  // = 18) sits alone at row 3, column 0; their names run CheckBox65 to CheckBox83.
  constexpr int kColumns = 6;
  int n = 0;
  for (const char* caption : kIndustries) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QString("CheckBox%1").arg(65 + n));
    connect(box, &QCheckBox::toggled, this, [this, box] { CheckBox65Change(box); });
    FBoxes.push_back(box);
    FlowLayout1->addWidget(box, n / kColumns, n % kColumns);
    ++n;
  }
  panel->addLayout(FlowLayout1);

  // Shown by nothing: the memo only keeps stored industries without a box.
  auto* hint = new QLabel("其它行业，多个用逗号隔开，例如：金融，计算机", this);
  hint->setObjectName("Text2");
  hint->hide();
  panel->addWidget(hint);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->hide();
  panel->addWidget(Memo1);
  panel->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* CornerButton1 = new QPushButton("确定", this);
  CornerButton1->setObjectName("CornerButton1");
  CornerButton1->setAutoDefault(false);
  connect(CornerButton1, &QPushButton::clicked, this, [this] {
    CheckSelection();  // CornerButton1Click
    done(mrOk);        // whatever it found
  });
  QPushButton* CornerButton2 = ResultButton(this, "取消", mrCancel);
  CornerButton2->setObjectName("CornerButton2");
  for (QPushButton* b : {CornerButton1, CornerButton2}) {
    b->setFixedSize(100, 30);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  panel->addLayout(buttons);
}

std::optional<std::vector<std::string>> TFrmIndustry::GetIndustry() {
  TFrmIndustry dialog;
  dialog.LoadSelection();
  if (dialog.exec() != mrOk) return std::nullopt;
  return dialog.FSpecialty;  // entries held only in the memo are not returned
}

// Runs before exec, with no box checked yet. Each stored entry checks the box of the same caption,
// and the toggle adds it to FSpecialty under the usual limit. A repeated entry finds its box
// already checked, which emits no toggled signal, so it is not added twice. With no profile the
// dialog opens empty.
void TFrmIndustry::LoadSelection() {
  IPet pet = ConfigManager().Pet();
  if (!pet) return;
  for (const std::string& entry : uBizProfile::SplitIndustries(pet->Specialty())) {
    const QString caption = QString::fromStdString(entry);
    bool matched = false;
    for (QCheckBox* box : FBoxes) {
      if (box->text() != caption) continue;
      box->setChecked(true);
      matched = true;
    }
    if (matched) continue;
    QString memo = Memo1->toPlainText();
    // A comma is added only when the memo already has text, so unmatched entries X then Y give "X"
    // and then "X,Y".
    if (!memo.trimmed().isEmpty()) memo += ',';
    Memo1->setPlainText(memo + caption);
  }
}

void TFrmIndustry::CheckBox65Change(QCheckBox* aBox) {
  const std::string caption = aBox->text().toStdString();
  if (!aBox->isChecked()) {
    auto it = std::find(FSpecialty.begin(), FSpecialty.end(), caption);
    if (it != FSpecialty.end()) FSpecialty.erase(it);
    return;
  }
  // The box already shows checked here. It is unchecked with its signals blocked so this handler
  // does not run again for the uncheck, and FSpecialty stays at the limit.
  if (FSpecialty.size() >= uBizProfile::kMaxIndustries) {
    {
      QSignalBlocker quiet(aBox);
      aBox->setChecked(false);
    }
    ShowMessage("您已最多只能选择十五个行业领域！", this);
    return;
  }
  FSpecialty.push_back(caption);
}

// Adds the memo entries to the checked boxes. For example, 14 boxes and 2 memo entries give 16,
// and no box with an empty memo gives 0. Either case only shows a message, since the caller closes
// with OK afterwards.
void TFrmIndustry::CheckSelection() {
  const std::size_t count =
      uBizProfile::SplitIndustries(Memo1->toPlainText().toStdString()).size() + FSpecialty.size();
  if (count > uBizProfile::kMaxIndustries)
    ShowMessage("您选择行业领域多于十五个，请重新选择！", this);
  else if (count == 0)
    ShowMessage("您还未选择行业领域，请选择！", this);
}

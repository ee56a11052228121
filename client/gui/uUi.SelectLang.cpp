/*
 * Builds and runs the focus-language picker: a row of six popular boxes and a scrollable set of
 * rows by initial letter. Each popular language has a second box in the letter rows named "Ls"
 * plus the popular box's name. Every box carries its language id in its "Tag" property. Each
 * toggle goes through LangChange, which keeps FLanguageList as the checked ids in checking order,
 * refuses a check past uBizProfile::kMaxLangs and mirrors the new state onto the twin box. GetLang
 * loads the profile's ids, runs the dialog and returns FLanguageList after OK.
 */
#include "uUi.SelectLang.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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

// An empty Name makes MakeBox name the box "LangBox" plus Id. That name never contains "Ls", so
// only the twins named in kRows take part in mirroring.
struct TLangBox {
  const char* Name;  // component name; "Ls..." for the twin of a popular box
  const char* Caption;
  std::int32_t Id;
};

// These names are the base of the twin lookup. LangChange turns "ChkEn" into "LsChkEn", which must
// equal the Name of the same language's entry in kRows.
const TLangBox kPopular[] = {
    {"ChkEn", "英语", 2}, {"ChkFr", "法语", 4}, {"ChkJa", "日语", 3},
    {"ChkRu", "俄语", 6}, {"ChkDe", "德语", 5}, {"ChkEs", "西班牙语", 11},
};

struct TLetterRow {
  const char* Letter;
  std::vector<TLangBox> Boxes;
};

// 52 languages: the ids 1 to 55 without 7, 8 and 46.
const TLetterRow kRows[] = {
    {"A", {{"", "阿拉伯", 13}, {"", "阿尔巴尼亚", 43}}},
    {"B", {{"", "波斯语", 16}, {"", "波兰语", 32}, {"", "保加利亚语", 34}}},
    {"C", {{"", "朝鲜语", 47}}},
    {"D", {{"LsChkDe", "德语", 5}, {"", "丹麦语", 28}}},
    {"E", {{"LsChkRu", "俄语", 6}}},
    {"F", {{"LsChkFr", "法语", 4}, {"", "繁体中文", 45}, {"", "芬兰语", 30}}},
    {"G", {{"", "高棉语", 51}}},
    {"H", {{"", "荷兰语", 9}, {"", "哈萨克斯坦语", 49}}},
    {"J", {{"", "简体中文", 1}, {"", "柬埔寨语", 25}, {"", "捷克语", 35}}},
    {"K", {{"", "克罗地亚语", 42}}},
    {"L", {{"", "老挝语", 22}, {"", "罗马尼亚语", 33}, {"", "拉丁语", 38}}},
    {"M", {{"", "蒙古语", 17}, {"", "马来语", 19}, {"", "孟加拉语", 24}, {"", "缅甸语", 44}, {"", "苗族语", 50}}},
    {"N", {{"", "尼泊尔语", 26}, {"", "挪威语", 29}}},
    {"P", {{"", "葡萄牙语", 12}}},
    {"R", {{"LsChkJa", "日语", 3}, {"", "瑞典语", 41}}},
    {"S", {{"", "斯洛伐克语", 36}, {"", "索马里语", 52}, {"", "塞尔维亚语", 53}, {"", "斯洛文尼亚语", 55}}},
    {"T", {{"", "土耳其语", 14}, {"", "泰语", 20}, {"", "塔路加族语", 48}}},
    {"W", {{"", "维吾尔语", 15}, {"", "乌克兰语", 27}, {"", "乌兹别克斯坦语", 54}}},
    {"X", {{"LsChkEs", "西班牙语", 11}, {"", "希腊语", 31}, {"", "匈牙利语", 37}, {"", "希伯莱语", 39}}},
    {"Y",
     {{"LsChkEn", "英语", 2}, {"", "意大利语", 10}, {"", "印尼语", 18}, {"", "越南语", 21}, {"", "印度语", 23},
      {"", "依地语", 40}}},
};

QCheckBox* MakeBox(QWidget* aParent, const TLangBox& aBox) {
  auto* box = new QCheckBox(aBox.Caption, aParent);
  box->setObjectName(*aBox.Name ? QString(aBox.Name) : QString("LangBox%1").arg(aBox.Id));
  box->setProperty("Tag", aBox.Id);
  box->setMinimumWidth(84);
  return box;
}

}  // namespace

TFrmLang::TFrmLang() {
  setObjectName("FrmLang");
  setWindowTitle("选择专注的语言：");
  QVBoxLayout* panel = MakeFrame(this, 640, 480);

  auto* title = new QLabel("选择专注的语言：", this);
  title->setObjectName("Text1");
  MoveWindowBy(title);
  panel->addWidget(title);

  auto* popularRow = new QHBoxLayout();
  auto* hot = new QLabel("热门", this);
  hot->setFixedWidth(36);
  popularRow->addWidget(hot);
  // Popular boxes are not put in FLetterBoxes, so LoadSelection reaches them only through their
  // twins.
  for (const TLangBox& entry : kPopular) {
    QCheckBox* box = MakeBox(this, entry);
    connect(box, &QCheckBox::toggled, this, [this, box] { LangChange(box, true); });  // ChkEnChange
    popularRow->addWidget(box);
  }
  popularRow->addStretch(1);
  panel->addLayout(popularRow);

  auto* VertScrollBox1 = new QScrollArea(this);
  VertScrollBox1->setObjectName("VertScrollBox1");
  VertScrollBox1->setWidgetResizable(true);
  VertScrollBox1->setFrameShape(QFrame::NoFrame);
  auto* letters = new QWidget(VertScrollBox1);
  letters->setObjectName("Letters");
  letters->setStyleSheet("#Letters { background: white; }");
  auto* rows = new QVBoxLayout(letters);
  rows->setContentsMargins(0, 4, 0, 4);
  for (const TLetterRow& row : kRows) {
    auto* line = new QHBoxLayout();
    auto* letter = new QLabel(row.Letter, letters);
    letter->setFixedWidth(36);
    line->addWidget(letter);
    for (const TLangBox& entry : row.Boxes) {
      QCheckBox* box = MakeBox(letters, entry);
      connect(box, &QCheckBox::toggled, this, [this, box] { LangChange(box, false); });  // CheckBox1Change
      FLetterBoxes.push_back(box);
      line->addWidget(box);
    }
    line->addStretch(1);
    rows->addLayout(line);
  }
  VertScrollBox1->setWidget(letters);
  panel->addWidget(VertScrollBox1, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* CornerButton1 = new QPushButton("确定", this);
  CornerButton1->setObjectName("CornerButton1");
  CornerButton1->setAutoDefault(false);
  connect(CornerButton1, &QPushButton::clicked, this, &TFrmLang::CornerButton1Click);
  QPushButton* CornerButton2 = ResultButton(this, "取消", mrCancel);
  CornerButton2->setObjectName("CornerButton2");
  for (QPushButton* b : {CornerButton1, CornerButton2}) {
    b->setFixedSize(100, 30);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  panel->addLayout(buttons);
}

std::optional<std::vector<std::int32_t>> TFrmLang::GetLang() {
  TFrmLang dialog;
  dialog.LoadSelection();
  if (dialog.exec() != mrOk) return std::nullopt;
  return dialog.FLanguageList;
}

void TFrmLang::LoadSelection() {
  IPet pet = ConfigManager().Pet();
  if (!pet) return;
  // Each id checks the letter box whose Tag matches, and LangChange then adds the id and mirrors
  // the check onto the popular twin. An id with no box (7, 8, 46) checks nothing. A repeated id
  // finds its box already checked, which emits no toggled signal, so it is added once.
  for (std::int32_t id : uBizProfile::ParseLangIds(pet->ExpertLang())) {
    // Checking a letter-row box checks its popular twin through the handler.
    for (QCheckBox* box : FLetterBoxes)
      if (box->property("Tag").toInt() == id) box->setChecked(true);
  }
}

void TFrmLang::LangChange(QCheckBox* aBox, bool aPopular) {
  const std::int32_t id = aBox->property("Tag").toInt();
  if (aBox->isChecked()) {
    // The box already shows checked here. It is unchecked with its signals blocked so this handler
    // is not run again for the uncheck. The twin needs no change, because it was never checked.
    if (FLanguageList.size() >= uBizProfile::kMaxLangs) {
      {
        QSignalBlocker quiet(aBox);
        aBox->setChecked(false);
      }
      ShowMessage("您已最多只能选择三个语种！", this);
      return;
    }
    FLanguageList.push_back(id);
  } else {
    auto it = std::find(FLanguageList.begin(), FLanguageList.end(), id);
    if (it != FLanguageList.end()) FLanguageList.erase(it);
  }
  // Finding the twin: the popular box "ChkFr" gives "LsChkFr", and the letter box "LsChkFr" gives
  // the text after "Ls", which is "ChkFr". Any other letter box, such as "LangBox9", contains no
  // "Ls" and stops at the empty check.
  const QString name = aBox->objectName();
  QString twinName;
  if (aPopular)
    twinName = "Ls" + name;
  else if (int at = name.indexOf("Ls"); at >= 0)
    twinName = name.mid(at + 2);
  if (twinName.isEmpty()) return;
  if (auto* twin = findChild<QCheckBox*>(twinName)) {
    // Blocked so that the twin's toggle does not run LangChange and push or erase the same id a
    // second time.
    QSignalBlocker quiet(twin);
    twin->setChecked(aBox->isChecked());
  }
}

void TFrmLang::CornerButton1Click() {
  if (FLanguageList.empty()) ShowMessage("请选择您专注的语言", this);
  done(mrOk);  // closes with OK in every case
}

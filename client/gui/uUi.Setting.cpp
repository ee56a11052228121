/*
 * Builds the personal settings dialog: a draggable title bar, a nickname field, a native-language
 * combo, and two buttons that open the language and industry pickers and show their results.
 * FormCreate fills the widgets from the profile (ConfigManager().Pet()). Picker results are
 * written into the profile in memory as soon as they are shown. CornerButton3Click checks the
 * input, then SaveProfile writes all four fields and stores them through SavePet, restoring the
 * in-memory values when storing fails.
 */
#include "uUi.Setting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/Dialogs.h"
#include "uBiz.Config.TConfigManager.h"
#include "uBiz.Profile.h"
#include "uBiz.TBusinessManager.h"
#include "uUi.DialogFrame.h"
#include "uUi.SelectIndustry.h"
#include "uUi.SelectLang.h"
#include "uLog.h"

using kestrin::platform::ShowMessage;
using namespace uUiDialogFrame;

namespace {

// Native languages are the ids 1 to 55 of the language list.
constexpr int kLastNativeLang = 55;

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

}  // namespace

TFrmSeting::TFrmSeting(QWidget* aOwner) : QDialog(aOwner) {
  setObjectName("FrmSeting");
  setWindowTitle("个人设置");
  QVBoxLayout* panel = MakeFrame(this, 410, 480);

  auto* Layout1 = new QWidget(this);
  Layout1->setObjectName("Layout1");
  auto* title = new QHBoxLayout(Layout1);
  title->setContentsMargins(0, 0, 0, 0);
  auto* Image1 = new QLabel(Layout1);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(18, 18));
  auto* Text1 = new QLabel("个人设置", Layout1);
  Text1->setObjectName("Text1");
  BtnClose = ResultButton(this, "✕", mrClose);
  BtnClose->setObjectName("BtnClose");
  BtnClose->setFlat(true);
  BtnClose->setFixedSize(28, 28);
  title->addWidget(Image1);
  title->addWidget(Text1, 1);
  title->addWidget(BtnClose);
  panel->addWidget(Layout1);
  // Pressing on any of the three title widgets lets the dialog be dragged.
  for (QWidget* handle : {static_cast<QWidget*>(Layout1), static_cast<QWidget*>(Image1), static_cast<QWidget*>(Text1)})
    MoveWindowBy(handle);  // Layout1MouseDown

  auto* rows = new QGridLayout();
  rows->setContentsMargins(18, 30, 18, 10);
  rows->setVerticalSpacing(26);
  rows->setColumnStretch(1, 1);
  auto label = [this](const char* aText) {
    auto* l = new QLabel(aText, this);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };

  EdtName = new QLineEdit(this);
  EdtName->setObjectName("EdtName");
  EdtName->setPlaceholderText("请输入昵称");
  ComSourceLang = new QComboBox(this);
  ComSourceLang->setObjectName("ComSourceLang");
  BtnLang = DropDownButton(this);
  BtnLang->setObjectName("BtnLang");
  BtnIndustry = DropDownButton(this);
  BtnIndustry->setObjectName("BtnIndustry");
  rows->addWidget(label("昵称："), 0, 0);
  rows->addWidget(EdtName, 0, 1);
  rows->addWidget(label("母语："), 1, 0);
  rows->addWidget(ComSourceLang, 1, 1);
  rows->addWidget(label("专注的语言："), 2, 0);
  rows->addWidget(BtnLang, 2, 1);
  rows->addWidget(label("专注的行业领域："), 3, 0);
  rows->addWidget(BtnIndustry, 3, 1);
  panel->addLayout(rows);
  panel->addStretch(1);

  CornerButton3 = new QPushButton("保存设置", this);
  CornerButton3->setObjectName("CornerButton3");
  CornerButton3->setAutoDefault(false);
  CornerButton3->setFixedSize(160, 34);
  panel->addWidget(CornerButton3, 0, Qt::AlignHCenter);
  panel->addSpacing(20);

  connect(BtnLang, &QPushButton::clicked, this, &TFrmSeting::BtnLangClick);
  connect(BtnIndustry, &QPushButton::clicked, this, &TFrmSeting::BtnIndustryClick);
  connect(CornerButton3, &QPushButton::clicked, this, &TFrmSeting::CornerButton3Click);
  FormCreate();
}

void TFrmSeting::FormCreate() {
  TConfigManager& config = ConfigManager();
  // Item 0 is the prompt, and items 1 to 55 follow the ids in order, so an item's index equals its
  // language id. Id 1 takes a fixed caption, and every other id takes its name from GetLangStr.
  ComSourceLang->addItem("选择母语");
  for (int id = 1; id <= kLastNativeLang; ++id)
    ComSourceLang->addItem(id == 1 ? QString("简体中文") : Q(config.GetLangStr(id)));
  ComSourceLang->setCurrentIndex(0);

  IPet pet = config.Pet();
  if (!pet) return;
  // An id without an item (56, 57, 9998, 9999, "-1" of a new account)
  // shows the prompt item like a missing one.
  auto mother = uBizProfile::ParseDecimal(pet->MotherLang());
  // For example, "12" selects item 12, while "0", "56" or text that ParseDecimal rejects keeps
  // item 0.
  if (mother && *mother >= 1 && *mother <= kLastNativeLang) ComSourceLang->setCurrentIndex(*mother);
  EdtName->setText(Q(pet->Name()));
  BtnIndustry->setText(Q(pet->Specialty()));
  BtnIndustry->setToolTip(BtnIndustry->text());
  ShowLangs(uBizProfile::ParseLangIds(pet->ExpertLang()));
}

// Shows the names on BtnLang and keeps the ids, joined by JoinLangIds, in the button's "TagString"
// property, which SaveProfile reads back. The same ids also go straight into the profile's
// ExpertLang.
void TFrmSeting::ShowLangs(const std::vector<std::int32_t>& aIds) {
  TConfigManager& config = ConfigManager();
  std::vector<std::string> names;
  for (std::int32_t id : aIds) names.push_back(config.GetLangStr(id));
  const std::string tags = uBizProfile::JoinLangIds(aIds);
  // Joined by hand rather than JoinTexts: an id without a name still adds
  // its ",", as the ids do.
  std::string text;
  // Every name after the first gets a leading comma, even an empty one: names "a", "" and "c" give
  // "a,,c".
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? "," : "") + names[i];
  BtnLang->setText(Q(text));
  BtnLang->setToolTip(BtnLang->text());
  BtnLang->setProperty("TagString", Q(tags));
  if (IPet pet = config.Pet()) pet->SetExpertLang(tags);
}

// The button text is both what the user sees and what SaveProfile later stores as Specialty.
void TFrmSeting::ShowIndustries(const std::vector<std::string>& aNames) {
  const std::string text = uBizProfile::JoinTexts(aNames);
  BtnIndustry->setText(Q(text));
  BtnIndustry->setToolTip(BtnIndustry->text());
  if (IPet pet = ConfigManager().Pet()) pet->SetSpecialty(text);
}

void TFrmSeting::BtnLangClick() {
  // A cancelled picker returns nullopt, which leaves the button and the profile unchanged.
  if (auto ids = TFrmLang::GetLang()) ShowLangs(*ids);
}

void TFrmSeting::BtnIndustryClick() {
  if (auto names = TFrmIndustry::GetIndustry()) ShowIndustries(*names);
}

void TFrmSeting::CornerButton3Click() {
  // Index 0 is the prompt item, meaning no native language has been picked.
  if (ComSourceLang->currentIndex() <= 0) {
    ShowMessage("请选择您的母语！", this);
    return;
  }
  if (BtnLang->text().trimmed().isEmpty()) ShowMessage("请选择您关注的", this);  // and saved all the same
  if (SaveProfile()) {
    ShowMessage("保存成功", this);
    accept();
  }
}

bool TFrmSeting::SaveProfile() {
  TConfigManager& config = ConfigManager();
  IPet pet = config.Pet();
  if (!pet) return false;
  // The copy holds the four fields as they are now. That includes anything ShowLangs or
  // ShowIndustries has already written from the pickers.
  const IPet before = pet->Copy();
  pet->SetName(EdtName->text().toStdString());
  // The index is the language id (see FormCreate), saved as decimal text: item 5 becomes "5".
  pet->SetMotherLang(std::to_string(ComSourceLang->currentIndex()));
  pet->SetExpertLang(BtnLang->property("TagString").toString().toStdString());
  pet->SetSpecialty(BtnIndustry->text().toStdString());
  if (config.SavePet()) return true;
  // Not stored: the profile in memory stays as it was before the save
  // (with what the pickers gave), not as the server never heard it.
  TLog::O(lolError, "保存个人设置失败");
  pet->SetName(before->Name());
  pet->SetMotherLang(before->MotherLang());
  pet->SetExpertLang(before->ExpertLang());
  pet->SetSpecialty(before->Specialty());
  return false;
}

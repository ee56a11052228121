// TFrmSeting: the profile dialog ("个人设置"). Edits the nickname, the
// native language, the focus languages and the industries of the profile
// the configuration manager holds, and saves them to the web API.
//
// The main window creates one, shows it modally (exec) and frees it. The
// two pickers write their result into the profile at once, before any
// save: closing without saving keeps it in memory.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmSeting : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmSeting(QWidget* aOwner = nullptr);

 private:
  void FormCreate();
  void BtnLangClick();
  void BtnIndustryClick();
  void CornerButton3Click();
  // The names and ids of the focus languages into BtnLang and the profile.
  void ShowLangs(const std::vector<std::int32_t>& aIds);
  // The industries into BtnIndustry and the profile.
  void ShowIndustries(const std::vector<std::string>& aNames);
  bool SaveProfile();

  QLineEdit* EdtName = nullptr;
  QComboBox* ComSourceLang = nullptr;
  QPushButton* BtnLang = nullptr;  // its "TagString" property holds the ids
  QPushButton* BtnIndustry = nullptr;
  QPushButton* BtnClose = nullptr;
  QPushButton* CornerButton3 = nullptr;
};

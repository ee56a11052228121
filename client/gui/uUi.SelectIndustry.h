// TFrmIndustry: picks up to fifteen industries out of nineteen, stored by
// caption. Stored industries that are none of the nineteen go to a hidden
// memo: they count towards the limit but are not returned.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;

class TFrmIndustry : public QDialog {
  Q_OBJECT

 public:
  // Shows the picker modally with the profile's industries checked. The
  // captions checked, in the order checked, after a confirm; nothing after
  // a cancel.
  static std::optional<std::vector<std::string>> GetIndustry();

 private:
  TFrmIndustry();
  void LoadSelection();
  void CheckBox65Change(QCheckBox* aBox);
  void CheckSelection();

  std::vector<std::string> FSpecialty;
  std::vector<QCheckBox*> FBoxes;
  QPlainTextEdit* Memo1 = nullptr;
};

// TFrmLang: picks up to three focus languages. Six popular languages sit in
// a row of their own and again in the rows by initial letter; the two boxes
// of such a language ("ChkEn" and "LsChkEn") always show the same state.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;

class TFrmLang : public QDialog {
  Q_OBJECT

 public:
  // Shows the picker modally with the profile's focus languages checked.
  // The ids checked, in the order checked, after a confirm; nothing after
  // a cancel. Languages without a box (7, 8, 46) are not kept.
  static std::optional<std::vector<std::int32_t>> GetLang();

 private:
  TFrmLang();
  void LoadSelection();
  // aPopular: a box of the "热门" row (its twin is "Ls" + its name).
  void LangChange(QCheckBox* aBox, bool aPopular);
  void CornerButton1Click();

  std::vector<std::int32_t> FLanguageList;
  std::vector<QCheckBox*> FLetterBoxes;
};

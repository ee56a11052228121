// The profile dialog and its two pickers as a user meets them: real
// widgets driven with QTest, a logged-in configuration manager on the
// in-process stand-in web API, message boxes through the hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "ConfigTestFixture.h"
#include "ErrorLog.h"
#include "dialogs/Dialogs.h"
#include "uUi.Frameless.h"
#include "uUi.SelectIndustry.h"
#include "uUi.SelectLang.h"
#include "uUi.Setting.h"

using namespace testsupport;
namespace platform = kestrin::platform;

namespace {

void SaveGrab(QWidget* aWidget, const char* aName) {
  if (const char* dir = std::getenv("KESTRIN_GRAB_DIR"))
    aWidget->grab().save(QString("%1/%2.png").arg(dir, aName));
}

class ProfileDialogTest : public configtest::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    Start();
    // Logs in with the base-encoded password and loads the profile; either ASSERT failing stops
    // the test before any dialog is built.
    ASSERT_TRUE(Config().Login(kName, TConfigManager::BaseEncode(kPassword), false));
    ASSERT_TRUE(Config().Pet());
    // Every message the dialogs raise lands in FMessages in order instead of opening a box, so
    // tests read it back with TakeMessages.
    platform::SetDialogHooksForTesting({.message = [this](const QString& aText) {
      FMessages.push_back(aText.toStdString());
    }});
  }
  void TearDown() override {
    // Clears the hooks first, because the message hook captures this and must not outlive the
    // fixture.
    platform::SetDialogHooksForTesting({});
    ConfigFixture::TearDown();
  }

  // Writes straight into the in-memory profile and sends nothing to the server, which is why later
  // tests compare FApi.PetOf against a snapshot taken before.
  void SetPet(const std::string& aName, const std::string& aMother, const std::string& aExpert,
              const std::string& aSpecialty) {
    IPet pet = Config().Pet();
    pet->SetName(aName);
    pet->SetMotherLang(aMother);
    pet->SetExpertLang(aExpert);
    pet->SetSpecialty(aSpecialty);
  }

  // Runs aAction on the next modal dialog of class T once it is shown (the
  // dialog is ended with cancel afterwards if aAction left it open), while
  // aOpen runs the code that opens it. False when none came.
  template <class T>
  bool WithModal(const std::function<void()>& aOpen, const std::function<void(T*)>& aAction) {
    // seen lets aAction run at most once even if another timeout arrives before the stop takes
    // effect.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The poll runs inside the nested event loop that aOpen's exec or modal call starts, so the
      // dialog is found while aOpen is still blocked.
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!dialog || seen) return;
      seen = true;
      poll.stop();
      aAction(dialog);
      // Ends the dialog with result 2 so that aOpen's blocking call returns.
      if (dialog->isVisible()) dialog->done(2);
    });
    poll.start();
    QTimer::singleShot(10000, &poll, [&] { poll.stop(); });  // none came: aOpen must not wait forever
    aOpen();
    // True only if a modal of type T showed up within the ten seconds.
    return seen;
  }

  template <class W>
  static W* Part(QWidget* aForm, const char* aName) {
    // Looks the child up by object name; a missing one is reported by name as a non-fatal failure.
    W* w = aForm->findChild<W*>(aName);
    EXPECT_TRUE(w) << aName;
    return w;
  }
  // Finds a check box by its caption, for the boxes the tests know only by their text.
  static QCheckBox* Box(QWidget* aForm, const QString& aCaption) {
    for (QCheckBox* b : aForm->findChildren<QCheckBox*>())
      if (b->text() == aCaption) return b;
    ADD_FAILURE() << aCaption.toStdString();
    return nullptr;
  }
  // A real mouse click through QTest, so the button reacts as it would to a user.
  static void Click(QWidget* aForm, const char* aName) { QTest::mouseClick(Part<QPushButton>(aForm, aName), Qt::LeftButton); }
  // Returns the messages so far and empties the list, so each expectation sees only messages
  // raised since the previous take.
  std::vector<std::string> TakeMessages() { return std::exchange(FMessages, {}); }

  std::vector<std::string> FMessages;
};

TEST_F(ProfileDialogTest, ShowsTheProfile) {
  // Native language id 3, focus ids 2 and 11, and a specialty joined with a full-width comma.
  SetPet("小明", "3", "2,11", "法律，IT");
  TFrmSeting form;
  EXPECT_EQ(form.windowTitle(), "个人设置");
  EXPECT_EQ(form.size(), QSize(410, 480));
  EXPECT_EQ(Part<QLineEdit>(&form, "EdtName")->text(), "小明");
  EXPECT_EQ(Part<QLineEdit>(&form, "EdtName")->placeholderText(), "请输入昵称");
  auto* mother = Part<QComboBox>(&form, "ComSourceLang");
  // The combo index equals the language id, because item 0 is the prompt: id 3 selects index 3.
  EXPECT_EQ(mother->currentIndex(), 3);
  // Holds 56 items, the prompt plus ids 1 to 55; the loop below checks ids 2 to 55 against
  // GetLangStr.
  ASSERT_EQ(mother->count(), 56);
  EXPECT_EQ(mother->itemText(0), "选择母语");
  EXPECT_EQ(mother->itemText(1), "简体中文");
  for (int id = 2; id <= 55; ++id) EXPECT_EQ(mother->itemText(id).toStdString(), Config().GetLangStr(id)) << id;
  auto* langs = Part<QPushButton>(&form, "BtnLang");
  // The button shows the names joined with commas, while the TagString property keeps the ids.
  EXPECT_EQ(langs->text().toStdString(), Config().GetLangStr(2) + "," + Config().GetLangStr(11));
  EXPECT_EQ(langs->text(), "英文,西班牙语");
  EXPECT_EQ(langs->property("TagString").toString(), "2,11");
  // The specialty is shown exactly as stored, full-width comma included.
  EXPECT_EQ(Part<QPushButton>(&form, "BtnIndustry")->text(), "法律，IT");  // as stored
  EXPECT_TRUE(TakeMessages().empty());
  form.show();
  SaveGrab(&form, "profile");

  // A native language that is no item shows the prompt; a focus entry that
  // is not a number is skipped instead of keeping the dialog shut.
  struct Case {
    const char* mother;
    const char* expert;
    int index;
    const char* langs;
    const char* tags;
  };
  // Traced: "abc" is no number, so the prompt is selected and "英文" is dropped from the focus ids,
  // leaving "2,11"; "56" and "9999" lie past the last item, so the prompt is selected, while focus
  // ids 57 and 9999 still get names; "2,,3" loses its empty entry; 58 keeps its tag but shows no
  // name.
  const Case cases[] = {
      {"abc", "2,英文,11", 0, "英文,西班牙语", "2,11"},
      {"-1", "", 0, "", ""},
      {"", "1", 0, "中文简体", "1"},
      {"55", "x", 55, "", ""},
      {"56", "57,9999", 0, "葡萄牙语(巴西),其它稀有小语种", "57,9999"},
      {"9999", "2,,3", 0, "英文,日文", "2,3"},
      {"1", "58", 1, "", "58"},  // an id not in the list has no name
  };
  for (const auto& c : cases) {
    SetPet("n", c.mother, c.expert, "");
    TFrmSeting f;
    EXPECT_EQ(Part<QComboBox>(&f, "ComSourceLang")->currentIndex(), c.index) << c.mother;
    EXPECT_EQ(Part<QPushButton>(&f, "BtnLang")->text().toStdString(), c.langs) << c.expert;
    EXPECT_EQ(Part<QPushButton>(&f, "BtnLang")->property("TagString").toString().toStdString(), c.tags);
    // Building the dialog already writes the cleaned focus list back into the in-memory profile.
    EXPECT_EQ(Config().Pet()->ExpertLang(), c.tags) << "written into the profile at once";
  }
}

// Without a compositor the see-through shadow round the panel shows black:
// the dialogs are then opaque with a thin edge, each panel as large as
// before.
TEST_F(ProfileDialogTest, FramesHaveTheirShadowOnlyWhereACompositorShowsIt) {
  SetPet("n", "1", "2", "法律");
  for (const bool composited : {true, false}) {
    SCOPED_TRACE(composited ? "composited" : "plain");
    // Forces the compositor answer the frame code sees, once for each case.
    uUiFrameless::SetCompositedForTesting(composited);
    // The panel sits 5 pixels in with a compositor and 1 pixel in without one.
    const int margin = composited ? 5 : 1;
    auto check = [&](QWidget* aDialog, QSize aFull, const std::string& aShot) {
      // Example: the profile is 410x480 when composited and 410-8 by 480-8, that is 402x472, when
      // plain; in both cases Rectangle1 is 400x470 at (margin, margin).
      const QSize size = aFull - QSize(2 * (5 - margin), 2 * (5 - margin));
      EXPECT_EQ(aDialog->size(), size) << aShot;
      EXPECT_EQ(Part<QWidget>(aDialog, "Rectangle1")->geometry(), QRect(margin, margin, aFull.width() - 10, aFull.height() - 10))
          << aShot;
      EXPECT_EQ(aDialog->testAttribute(Qt::WA_TranslucentBackground), composited) << aShot;
      // The top-left pixel must be partly transparent when composited, and opaque and light when
      // plain; there the panel's own corner pixel must be white.
      const QImage image = aDialog->grab().toImage();
      const QColor corner = image.pixelColor(0, 0);
      if (composited) {
        EXPECT_LT(corner.alpha(), 255) << aShot;
      } else {
        EXPECT_EQ(corner.alpha(), 255) << aShot;
        EXPECT_GT(corner.lightness(), 150) << aShot << ": a light edge, never black";
        EXPECT_EQ(image.pixelColor(margin, margin), QColor(Qt::white)) << aShot << ": square corners";
      }
      SaveGrab(aDialog, (aShot + (composited ? "-composited" : "-plain")).c_str());
    };
    TFrmSeting form;
    form.show();
    check(&form, {410, 480}, "profile");
    // The pickers opened from the profile get the same checks at their 640x480 full size.
    EXPECT_TRUE(WithModal<TFrmLang>([&] { Click(&form, "BtnLang"); },
                                    [&](TFrmLang* aPicker) { check(aPicker, {640, 480}, "select-lang"); }));
    EXPECT_TRUE(WithModal<TFrmIndustry>([&] { Click(&form, "BtnIndustry"); },
                                        [&](TFrmIndustry* aPicker) { check(aPicker, {640, 480}, "select-industry"); }));
  }
  // nullopt hands compositor detection back for the tests that follow.
  uUiFrameless::SetCompositedForTesting(std::nullopt);
}

TEST_F(ProfileDialogTest, LanguagePickerKeepsTwinsTogetherAndStopsAtThree) {
  SetPet("n", "1", "2,11", "");
  TFrmSeting form;
  form.show();
  bool opened = WithModal<TFrmLang>([&] { Click(&form, "BtnLang"); }, [&](TFrmLang* picker) {
    EXPECT_EQ(picker->size(), QSize(640, 480));
    // The 58 boxes are 52 languages, six of which appear twice: in the popular row (Chk...) and in
    // the letter row (LsChk...).
    EXPECT_EQ(picker->findChildren<QCheckBox*>().size(), 58u);  // 52 languages, six of them twice
    for (const char* name : {"ChkEn", "LsChkEn", "ChkEs", "LsChkEs"})
      EXPECT_TRUE(Part<QCheckBox>(picker, name)->isChecked()) << name;
    EXPECT_EQ(Part<QCheckBox>(picker, "ChkEn")->text(), "英语");
    // The Tag property carries the language id, here 11, which matches the Spanish id in the
    // profile.
    EXPECT_EQ(Part<QCheckBox>(picker, "LsChkEs")->property("Tag").toInt(), 11);
    EXPECT_FALSE(Part<QCheckBox>(picker, "ChkJa")->isChecked());
    SaveGrab(picker, "select-lang");

    // Checking one twin checks the other, and English, Spanish and Japanese now fill the three
    // places.
    Part<QCheckBox>(picker, "LsChkJa")->click();  // a third, from the letter row
    EXPECT_TRUE(Part<QCheckBox>(picker, "ChkJa")->isChecked());
    QCheckBox* arabic = Box(picker, "阿拉伯");
    // The fourth language is refused: the box reverts to unchecked and the limit message appears
    // once.
    arabic->click();  // a fourth
    EXPECT_FALSE(arabic->isChecked());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您已最多只能选择三个语种！"});
    // Refused from the popular row too, and the letter-row twin is left unchecked as well.
    Part<QCheckBox>(picker, "ChkFr")->click();  // a fourth, from the popular row: the twin stays
    EXPECT_FALSE(Part<QCheckBox>(picker, "ChkFr")->isChecked());
    EXPECT_FALSE(Part<QCheckBox>(picker, "LsChkFr")->isChecked());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您已最多只能选择三个语种！"});

    // Unchecking English clears both of its boxes and removes id 2 only once, which frees the
    // place Arabic takes next.
    Part<QCheckBox>(picker, "ChkEn")->click();  // unchecking takes the twin along, and id 2 once
    EXPECT_FALSE(Part<QCheckBox>(picker, "LsChkEn")->isChecked());
    arabic->click();
    EXPECT_TRUE(arabic->isChecked());
    // CornerButton1 confirms; the list keeps the order of selection: 11 was kept, then 3 and 13
    // were added, giving "11,3,13".
    Click(picker, "CornerButton1");
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Part<QPushButton>(&form, "BtnLang")->text(), "西班牙语,日文,阿拉伯语");
  EXPECT_EQ(Config().Pet()->ExpertLang(), "11,3,13");  // in the profile before any save
  // The new list is not on the server yet; the picker only changes the profile in memory.
  EXPECT_EQ(FApi.PetOf(kName)->find("11,3,13"), std::string::npos);

  // Cancel changes nothing.
  opened = WithModal<TFrmLang>([&] { Click(&form, "BtnLang"); }, [&](TFrmLang* picker) {
    Box(picker, "泰语")->click();
    // CornerButton2 cancels, so the Thai click is thrown away.
    Click(picker, "CornerButton2");
  });
  ASSERT_TRUE(opened);
  EXPECT_EQ(Config().Pet()->ExpertLang(), "11,3,13");
}

TEST_F(ProfileDialogTest, LanguagePickerDropsLanguagesWithoutABoxAndMayReturnNone) {
  // Ids 7, 46 and 8 have no box and are dropped, and "abc" is skipped, so confirming returns only
  // 2.
  SetPet("n", "1", "7,2,46,8,abc", "");
  std::optional<std::vector<std::int32_t>> ids;
  // GetLang opens its own modal picker and returns the checked ids, or nullopt on cancel.
  ASSERT_TRUE(WithModal<TFrmLang>([&] { ids = TFrmLang::GetLang(); },
                                  [&](TFrmLang* picker) { Click(picker, "CornerButton1"); }));
  EXPECT_EQ(ids, std::vector<std::int32_t>{2});

  // Confirmed with nothing checked: the message, then OK with an empty list.
  ASSERT_TRUE(WithModal<TFrmLang>([&] { ids = TFrmLang::GetLang(); }, [&](TFrmLang* picker) {
    // Unchecking English leaves nothing checked; confirming then shows the prompt and still
    // returns an empty list, not nullopt.
    Part<QCheckBox>(picker, "LsChkEn")->click();
    Click(picker, "CornerButton1");
  }));
  EXPECT_EQ(ids, std::vector<std::int32_t>{});
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"请选择您专注的语言"});

  ASSERT_TRUE(WithModal<TFrmLang>([&] { ids = TFrmLang::GetLang(); },
                                  [&](TFrmLang* picker) { Click(picker, "CornerButton2"); }));
  EXPECT_FALSE(ids.has_value());
}

TEST_F(ProfileDialogTest, IndustryPickerKeepsUnknownEntriesInTheMemoOnly) {
  // Entries are split at both the full-width and the ASCII comma; "计算机" has no box and goes to the
  // hidden memo.
  SetPet("n", "1", "2", "法律，计算机,IT");
  TFrmSeting form;
  form.show();
  bool opened = WithModal<TFrmIndustry>([&] { Click(&form, "BtnIndustry"); }, [&](TFrmIndustry* picker) {
    EXPECT_EQ(picker->size(), QSize(640, 480));
    const auto boxes = picker->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 19u);
    QStringList captions;
    for (QCheckBox* b : boxes) captions << b->text();
    // findChildren yields the boxes in the order they were created, so this join fixes all 19
    // captions and their order.
    EXPECT_EQ(captions.join(","), "法律,机械,医学,IT,汽车,建筑,金融,生物,工程,电力,化工,石油,地质,电气,电子,航空,农业,能源,运输");
    EXPECT_TRUE(Box(picker, "法律")->isChecked());
    EXPECT_TRUE(Box(picker, "IT")->isChecked());
    auto* memo = Part<QPlainTextEdit>(picker, "Memo1");
    EXPECT_FALSE(memo->isVisibleTo(picker));
    EXPECT_EQ(memo->toPlainText(), "计算机");
    SaveGrab(picker, "select-industry");
    Box(picker, "法律")->click();
    Box(picker, "金融")->click();
    Click(picker, "CornerButton1");
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(TakeMessages().empty());
  // The memo entry is not part of the result; only checked boxes come back, and they go to the
  // button and into the profile.
  EXPECT_EQ(Part<QPushButton>(&form, "BtnIndustry")->text(), "IT,金融");  // 计算机 dropped
  EXPECT_EQ(Config().Pet()->Specialty(), "IT,金融");
}

TEST_F(ProfileDialogTest, IndustryPickerLimits) {
  // Fifteen boxes plus one memo entry: more than fifteen, still OK.
  SetPet("n", "1", "2",
         "法律,机械,医学,IT,汽车,建筑,金融,生物,工程,电力,化工,石油,地质,电气,电子,计算机");
  std::optional<std::vector<std::string>> names;
  ASSERT_TRUE(WithModal<TFrmIndustry>([&] { names = TFrmIndustry::GetIndustry(); }, [&](TFrmIndustry* picker) {
    EXPECT_TRUE(TakeMessages().empty());
    QCheckBox* sixteenth = Box(picker, "航空");
    // Every box the code allows is already checked, so a further one is refused with the limit
    // message.
    sixteenth->click();
    EXPECT_FALSE(sixteenth->isChecked());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您已最多只能选择十五个行业领域！"});
    Click(picker, "CornerButton1");
  }));
  // Confirming then reports more than fifteen, yet still returns the fifteen box names, from the
  // first box to the fifteenth.
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您选择行业领域多于十五个，请重新选择！"});
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 15u);
  EXPECT_EQ(names->front(), "法律");
  EXPECT_EQ(names->back(), "电子");

  // Sixteen in the profile: the last one is refused while loading.
  SetPet("n", "1", "2", "法律,机械,医学,IT,汽车,建筑,金融,生物,工程,电力,化工,石油,地质,电气,电子,航空");
  ASSERT_TRUE(WithModal<TFrmIndustry>([&] { names = TFrmIndustry::GetIndustry(); },
                                      [&](TFrmIndustry* picker) { Click(picker, "CornerButton1"); }));
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您已最多只能选择十五个行业领域！"});
  EXPECT_EQ(names->size(), 15u);

  // None at all: the message, OK with an empty list; cancel gives nothing.
  SetPet("n", "1", "2", "");
  ASSERT_TRUE(WithModal<TFrmIndustry>([&] { names = TFrmIndustry::GetIndustry(); },
                                      [&](TFrmIndustry* picker) { Click(picker, "CornerButton1"); }));
  // Confirming with nothing checked shows the prompt and returns an empty list, while cancel below
  // yields nullopt.
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"您还未选择行业领域，请选择！"});
  EXPECT_EQ(names, std::vector<std::string>{});
  ASSERT_TRUE(WithModal<TFrmIndustry>([&] { names = TFrmIndustry::GetIndustry(); },
                                      [&](TFrmIndustry* picker) { Click(picker, "CornerButton2"); }));
  EXPECT_FALSE(names.has_value());
}

TEST_F(ProfileDialogTest, SavingAsksForTheNativeLanguageThenStoresTheProfile) {
  // The native language "abc" leaves the combo on the prompt, so the first save must stop.
  SetPet("旧名", "abc", "", "");
  TFrmSeting form;
  form.show();
  const std::string before = *FApi.PetOf(kName);

  // CornerButton3 saves; without a native language it only shows the prompt, leaving the server
  // copy as it was and the dialog open.
  Click(&form, "CornerButton3");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"请选择您的母语！"});
  EXPECT_EQ(*FApi.PetOf(kName), before);
  EXPECT_TRUE(form.isVisible());

  Part<QLineEdit>(&form, "EdtName")->setText("新名字");
  Part<QComboBox>(&form, "ComSourceLang")->setCurrentIndex(5);
  ASSERT_TRUE(WithModal<TFrmIndustry>([&] { Click(&form, "BtnIndustry"); }, [&](TFrmIndustry* picker) {
    Box(picker, "医学")->click();
    Box(picker, "IT")->click();
    Click(picker, "CornerButton1");
  }));
  // An empty focus list raises a message but does not block the save, which then reports success,
  // closes and accepts the dialog.
  Click(&form, "CornerButton3");  // no focus language: asked, and saved all the same
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"请选择您关注的", "保存成功"}));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);

  // What the server keeps, read back as the client reads it.
  Config().LoadPet();
  IPet stored = Config().Pet();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Name(), "新名字");
  EXPECT_EQ(stored->MotherLang(), "5");
  EXPECT_EQ(stored->ExpertLang(), "");
  EXPECT_EQ(stored->Specialty(), "医学,IT");

  // With focus languages, only the success message.
  SetPet("新名字", "5", "2,3", "医学,IT");
  TFrmSeting again;
  again.show();
  Click(&again, "CornerButton3");
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"保存成功"});
  Config().LoadPet();
  EXPECT_EQ(Config().Pet()->ExpertLang(), "2,3");
}

// The failed save is logged, and the profile in memory keeps what it held
// before, not the edits the server never stored.
TEST_F(ProfileDialogTest, FailedSaveShowsNothingAndKeepsTheDialog) {
  SetPet("n", "2", "2", "IT");
  TFrmSeting form;
  form.show();
  // The server is stopped so that the save request fails.
  FServer.Stop();
  Part<QLineEdit>(&form, "EdtName")->setText("改过的名字");
  Part<QComboBox>(&form, "ComSourceLang")->setCurrentIndex(5);
  // Collects what is logged while it lives, for the check on the logged failure text.
  testsupport::ErrorLog log;
  Click(&form, "CornerButton3");
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(log.Text().find("保存个人设置失败"), std::string::npos) << log.Text();
  // The name and native language edits were not applied to the in-memory profile because the save
  // failed.
  IPet pet = Config().Pet();
  EXPECT_EQ(pet->Name(), "n");
  EXPECT_EQ(pet->MotherLang(), "2");
  EXPECT_EQ(pet->ExpertLang(), "2");
  EXPECT_EQ(pet->Specialty(), "IT");
}

TEST_F(ProfileDialogTest, CloseButtonSendsNothingButThePickersResultStaysInMemory) {
  SetPet("n", "2", "2", "IT");
  const std::string before = *FApi.PetOf(kName);
  TFrmSeting form;
  // The form runs in its own exec, and the picker is driven from inside it as a nested modal.
  ASSERT_TRUE(WithModal<TFrmSeting>([&] { form.exec(); }, [&](TFrmSeting* shown) {
    ASSERT_TRUE(WithModal<TFrmLang>([&] { Click(shown, "BtnLang"); }, [&](TFrmLang* picker) {
      Part<QCheckBox>(picker, "ChkRu")->click();
      Click(picker, "CornerButton1");
    }));
    // BtnClose ends the dialog without saving, and the result is checked below.
    Click(shown, "BtnClose");
  }));
  EXPECT_EQ(form.result(), 8);
  // The picker's choice, 2 with 6 added, stays in memory although nothing was sent, so the server
  // copy is unchanged.
  EXPECT_EQ(Config().Pet()->ExpertLang(), "2,6");
  EXPECT_EQ(*FApi.PetOf(kName), before);
}

}  // namespace

// The already-current question: which editions get the language's texts, and the sizing rule
// that applies in every edition.
#include "dialogs_fixture.h"

namespace zelkor::dialogs::test {
namespace {

using ShowMsgTest = DialogTest;

// The message lblShowMsg has as designed, before any language operation.
const char* const kDefaultMessage =
    "Your drive's Firmware is already the most updated !\nDo you wish to continue ?";

// In editions 3, 4 and 6 the language has no effect. The title, message, button captions and
// message font all stay as designed.
TEST_F(ShowMsgTest, EditionsThreeFourAndSixKeepTheFormsTexts) {
  Begin();
  for (const std::int32_t edition : {3, 4, 6}) {
    for (const std::int32_t language : {0, 1, 2}) {
      auto form = ui::makeForm<TShowMsg>(owner);
      const ui::Font designed = form->lblShowMsg.font();
      form->ApplyLanguage(language, edition);
      const std::string where =
          "edition " + std::to_string(edition) + " language " + std::to_string(language);
      EXPECT_EQ(form->caption(), "ShowMsg") << where;
      EXPECT_EQ(form->lblShowMsg.caption(), kDefaultMessage) << where;
      EXPECT_EQ(form->cmdYes.caption(), "&Yes") << where;
      EXPECT_EQ(form->cmdNo.caption(), "&No") << where;
      EXPECT_EQ(form->lblShowMsg.font(), designed) << where;
    }
  }
}

// In the other editions Chinese gives the same texts every time. The title, however, is the
// English "Warning".
TEST_F(ShowMsgTest, EditionsWithTextsAllShowTheSameOnes) {
  Begin();
  for (const std::int32_t edition : {0, 1, 2, 5, 7, 8}) {
    auto form = ui::makeForm<TShowMsg>(owner);
    form->ApplyLanguage(1, edition);
    EXPECT_EQ(form->caption(), "Warning") << edition;
    EXPECT_EQ(form->lblShowMsg.caption(), "您的光碟機韌體已經是最新版本 !\n您確定要繼續嗎 ?")
        << edition;
    EXPECT_EQ(form->cmdYes.caption(), "確定") << edition;
  }
}

TEST_F(ShowMsgTest, WizardEditionsEnglishMessageUsesTheBig5CharsetInNinePoints) {
  Begin();
  struct Case {
    std::int32_t edition;
    std::int32_t language;
    bool big5Font;
  };
  // Among these rows, only edition 2 with a language other than Chinese switches the message to
  // the Big5 charset at 9 points, keeping the font name. Edition 0 English and edition 2 Chinese
  // keep the designed font.
  const Case cases[] = {{2, 0, true}, {2, 5, true}, {0, 0, false}, {2, 1, false}};
  for (const Case& c : cases) {
    auto form = ui::makeForm<TShowMsg>(owner);
    const ui::Font designed = form->lblShowMsg.font();
    form->ApplyLanguage(c.language, c.edition);
    const ui::Font& f = form->lblShowMsg.font();
    const std::string where =
        "edition " + std::to_string(c.edition) + " language " + std::to_string(c.language);
    if (c.big5Font) {
      EXPECT_EQ(f.charset, ui::kChineseBig5Charset) << where;
      EXPECT_EQ(f.size(), 9) << where;
      EXPECT_EQ(f.name, designed.name) << where;
    } else {
      EXPECT_EQ(f, designed) << where;
    }
  }
}

TEST_F(ShowMsgTest, SizedToPictureAndMessageWithTheButtonsMeetingAtTheCentre) {
  for (const std::int32_t edition : {0, 2, 3, 4, 6, 7}) {
    for (const std::int32_t language : {0, 1, 2}) {
      Begin("Yes\n");
      auto form = ui::makeForm<TShowMsg>(owner);
      form->ApplyLanguage(language, edition);
      const std::string where =
          "edition " + std::to_string(edition) + " language " + std::to_string(language);
      const int width = form->width();
      // The width is the picture plus the message plus 34. With a 32-wide picture and a 300-wide
      // message, the width is 366 and the centre is 183.
      EXPECT_EQ(width, form->Image1.width() + form->lblShowMsg.width() + 34) << where;
      // With a 75-wide Yes button, Yes sits at 183 − 75 − 5 = 103 and No at 188. This leaves a
      // 10-pixel gap split evenly about the centre.
      EXPECT_EQ(form->cmdYes.left(), width / 2 - form->cmdYes.width() - 5) << where;
      EXPECT_EQ(form->cmdNo.left(), width / 2 + 5) << where;
      // The message ends inside the window, and the buttons sit below it.
      EXPECT_LE(form->lblShowMsg.left() + form->lblShowMsg.width(), form->clientWidth()) << where;
      EXPECT_GE(form->cmdYes.top(), form->lblShowMsg.top() + form->lblShowMsg.height()) << where;
      EXPECT_LE(form->cmdYes.top() + form->cmdYes.height(), form->clientHeight()) << where;
      // Centred on the screen when shown.
      form->showModal();
      const ui::TextExtent screen = app->frontEnd().screenSize();
      EXPECT_EQ(form->left(), (screen.width - width) / 2) << where;
      EXPECT_EQ(form->top(), (screen.height - form->height()) / 2) << where;
    }
  }
}

TEST_F(ShowMsgTest, LongerMessageMakesAWiderForm) {
  Begin();
  auto english = ui::makeForm<TShowMsg>(owner);
  english->ApplyLanguage(0, 0);
  auto japanese = ui::makeForm<TShowMsg>(owner);
  japanese->ApplyLanguage(2, 0);
  EXPECT_GT(japanese->lblShowMsg.width(), english->lblShowMsg.width());
  // The form widens by exactly as much as the message label widens, and nothing else adds to the
  // width.
  EXPECT_EQ(japanese->width() - english->width(),
            japanese->lblShowMsg.width() - english->lblShowMsg.width());
}

}  // namespace
}  // namespace zelkor::dialogs::test

// Every text the program shows is drawn by a face that has all of its characters, in each of
// the three languages: the toolkit draws a text in one face and shows a box for each character
// that face lacks, so a Chinese or Japanese text must never stay in a Latin face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/texts.h"
#include "tests/dialogs/dialogs_fixture.h"
#include "ui/gui/box_window.h"
#include "ui/gui/font_map.h"

namespace zelkor::ui::gui {
namespace {

using dialogs::test::DialogTest;
using dialogs::test::Kind;

// Indexed by language code 0, 1 and 2, the same codes the loops pass.
const char* kLanguageNames[] = {"English", "Chinese", "Japanese"};

FontMap& Fonts() {
  // A function-local static, built on first use and shared by every test here.
  static FontMap fonts;
  return fonts;
}

// Asks the map which face it would use for this font and text, then checks that this family has
// every character. The failure message names the place, the text, the design font and the chosen
// family.
void ExpectDrawable(const Font& font, const std::string& text, const std::string& where) {
  const Face face = Fonts().faceFor(font, text);
  EXPECT_TRUE(Fonts().covers(face.family, text))
      << where << ": \"" << text << "\" in " << font.name << " is drawn in " << face.family
      << ", which lacks some of its characters";
}

class DialogTexts : public DialogTest {};

// Unlike the text tables, Begin runs before every form here. Controls with empty text are skipped
// because there is nothing to draw.
TEST_F(DialogTexts, EveryControlOfEveryDialogInEveryLanguage) {
  for (int language : {0, 1, 2}) {
    for (Kind kind : dialogs::test::kAllKinds) {
      Begin();
      auto form = Make(kind);
      Apply(*form, language);
      for (const Control* control : form->controls()) {
        if (control->text().empty()) continue;
        ExpectDrawable(
            control->font(), control->text(),
            std::string(kLanguageNames[language]) + " " + form->name() + "." + control->name());
      }
    }
  }
}

// Every text is checked against all four fonts, because the main window and its boxes may draw any
// of them in any of these fonts.
TEST(MainWindowTexts, EveryCaptionStatusAndBoxTextInEveryLanguage) {
  using namespace app::text;
  const std::vector<app::Localized> localized = {kNoFirmware,
                                                 kDeviceFailed,
                                                 kErrorCaption,
                                                 kAccessDeniedTitle,
                                                 kSelectDrive,
                                                 kWillBeUpdated,
                                                 kTo,
                                                 kMessage,
                                                 kUpdate,
                                                 kClose,
                                                 kNotAllowed,
                                                 kItWillBeUpdated,
                                                 kCheckDiscAndTray,
                                                 kTrayOut,
                                                 kTrayIn,
                                                 kWaitingReady,
                                                 kRemoveDisc,
                                                 kCannotEject,
                                                 kPushTrayIn,
                                                 kImageTooShort,
                                                 kProgramming,
                                                 kInquiry,
                                                 kFlashFailed,
                                                 kDone,
                                                 kUpdatedSuccessfully};
  const std::string model = "DVDRW 18X18X12X";
  // A sample drive-list line passed to NoMatchedDriveText with the model above.
  const std::string drives = " 1-0-0-0 D:DVDRW   18X18X12X        ZA20\n";
  // The main window's fonts (its Japanese captions switch to MS Gothic) and the boxes' font.
  const std::vector<Font> fonts = {Font::pixels("Arial", 11), Font::pixels("Tahoma", 11, {true}),
                                   Font::pixels("MS Gothic", 12), BoxWindow::textFont()};
  for (int language : {0, 1, 2}) {
    std::vector<std::string> texts = {app::NoticeText(language, model, 2),
                                      app::ChecklistText(language),
                                      app::NoMatchedDriveText(language, model, drives)};
    for (const app::Localized& text : localized) texts.push_back(text(language));
    for (const std::string& text : texts)
      for (const Font& font : fonts) ExpectDrawable(font, text, kLanguageNames[language]);
  }
  // Fixed texts that do not depend on the language code, checked once with each font.
  for (std::string_view text : {kBatteryChinese, kBatteryEnglish, kAccessDeniedChinese,
                                kAccessDeniedEnglish, kAlreadyLatest, kTwoMinutes})
    for (const Font& font : fonts) ExpectDrawable(font, std::string(text), "fixed text");
}

TEST(FontChoice, TheTableStandsForEachDesignFontWithAnInstalledFamily) {
  // familyFor must pick one of the families listed for each design name; any other result means
  // none of them is installed.
  for (const FontMapping& mapping : fontMappings()) {
    const std::string& family = Fonts().familyFor(mapping.designName);
    EXPECT_NE(std::find(mapping.families.begin(), mapping.families.end(), family),
              mapping.families.end())
        << "none of the families for \"" << mapping.designName
        << "\" is installed (scripts/setup.sh installs them); got " << family;
  }
}

TEST(FontChoice, EastAsianTextsGetTheFontFontconfigPrefersForTheirLanguage) {
  struct Case {
    Font font;
    std::string text;
    std::string_view language;
  };
  // A Latin design font given East Asian text must switch to the family fontconfig prefers for the
  // detected language tag. "再起動" reads "ja" only through the Shift-JIS charset, while "完成" in
  // Arial reads "zh-tw".
  const Case cases[] = {
      {Font::pixels("Arial", 11), "韌體已經更新成功 !", "zh-tw"},
      {Font::pixels("Tahoma", 11, {true}), "關閉", "zh-tw"},
      {Font::pixels("Arial", 11), "ファームウェアのアップデートが正常に終了しました。", "ja"},
      // Ideographs alone follow the font's Japanese character set.
      {Font{"Tahoma", 12, {}, clBlack, kShiftJisCharset}, "再起動", "ja"},
      {Font::pixels("Arial", 11), "完成", "zh-tw"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textLanguage(c.font, c.text), c.language) << c.text;
    EXPECT_EQ(Fonts().faceFor(c.font, c.text).family, Fonts().preferredFamily(c.language))
        << c.text;
  }
  // Latin texts keep the table's face, bold as designed; MS Gothic keeps its own family.
  const Face latin = Fonts().faceFor(Font::pixels("Tahoma", 11, {true}), "Update");
  EXPECT_EQ(latin.family, Fonts().familyFor("Tahoma"));
  EXPECT_TRUE(latin.bold);
  EXPECT_EQ(Fonts().faceFor(Font::pixels("MS Gothic", 12), "->").family,
            Fonts().familyFor("MS Gothic"));
  // Latin-only text gets no language tag.
  EXPECT_EQ(textLanguage(Font::pixels("Arial", 11), "Firmware Updater"), "");
}

}  // namespace
}  // namespace zelkor::ui::gui

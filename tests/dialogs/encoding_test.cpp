// Every Traditional Chinese text must exist in the Big5 code page and every Japanese text in
// Shift-JIS, as the Windows program stores them; a character outside the code page (a
// simplified form, a look-alike) would show as garbage there. The texts are taken from the
// dialogs themselves after their language operation.
#include <cerrno>
#include <optional>

#include "dialogs_fixture.h"
#include "tests/support/code_page.h"

namespace zelkor::dialogs::test {
namespace {

// The text in `to`, or none when a character has no exact place there.
std::optional<std::string> Convert(const std::string& text, const char* to, const char* from) {
  return zelkor::testing::ConvertCodePage(text, to, from);
}

std::vector<std::string> TextsOf(const ui::Form& form) {
  std::vector<std::string> texts{form.caption()};
  for (const ui::Control* c : form.controls())
    if (!c->text().empty()) texts.push_back(c->text());
  return texts;
}

using EncodingTest = DialogTest;

TEST_F(EncodingTest, ChineseTextsAreBig5AndJapaneseTextsShiftJis) {
  struct Case {
    std::int32_t language;
    const char* codePage;
  };
  const Case cases[] = {{1, "BIG5"}, {2, "SHIFT_JIS"}};
  Begin();
  for (const Case& c : cases) {
    for (const Kind k : kTranslatedKinds) {
      auto form = Make(k);
      Apply(*form, c.language);
      for (const std::string& text : TextsOf(*form)) {
        const auto coded = Convert(text, c.codePage, "UTF-8");
        ASSERT_TRUE(coded.has_value()) << NameOf(k) << ": \"" << text << "\" is not " << c.codePage;
        // And back again unchanged.
        EXPECT_EQ(Convert(*coded, "UTF-8", c.codePage), text) << NameOf(k) << " " << c.codePage;
      }
    }
  }
}

}  // namespace
}  // namespace zelkor::dialogs::test

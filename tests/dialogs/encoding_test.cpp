// Every Traditional Chinese text must exist in the Big5 code page and every Japanese text in
// Shift-JIS, as the Windows program stores them; a character outside the code page (a
// simplified form, a look-alike) would show as garbage there. The texts are taken from the
// dialogs themselves after their language operation.
#include <iconv.h>

#include <cerrno>
#include <optional>

#include "dialogs_fixture.h"

namespace zelkor::dialogs::test {
namespace {

// The text in `codePage`, or none when a character has no place there.
std::optional<std::string> Convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no converter from " << from << " to " << to;
    return std::nullopt;
  }
  std::string in = text;
  std::string out(in.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  std::optional<std::string> result;
  if (done != static_cast<std::size_t>(-1) && inLeft == 0) {
    // Nothing may be approximated: glibc counts irreversible conversions in the result.
    if (done == 0) result = out.substr(0, out.size() - outLeft);
  }
  iconv_close(cd);
  return result;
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

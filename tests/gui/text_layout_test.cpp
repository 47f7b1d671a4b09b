// Lines as labels and boxes draw them: the same layout measures and draws, so these cases are
// what the screen shows.
#include "ui/gui/text_layout.h"

#include <gtest/gtest.h>

#include "ui/gui/font_map.h"

namespace zelkor::ui::gui {
namespace {

// Ten pixels per character, whatever its width in bytes.
int TenPerCharacter(std::string_view text) {
  // Counting code points rather than bytes makes every width in the cases a character count times
  // ten: 120 pixels holds twelve characters, whether they are ASCII or three-byte ideographs.
  return static_cast<int>(codePoints(text).size()) * 10;
}

// Each case pairs a text and an optional width with the lines expected; no width means only hard
// breaks split the text.
TEST(TextLayout, LinesBreakAndWrapAsTheScreenShowsThem) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<int> width;
    std::vector<std::string> lines;
  };
  // Worked example for "wraps at blanks": at 120 pixels, "restart your" is 12 characters and fits
  // exactly, while adding " computer" would not; for the ideographs, 40 pixels holds four per
  // line.
  const Case cases[] = {
      {"all three line ends",
       "one\r\ntwo\nthree\rfour",
       std::nullopt,
       {"one", "two", "three", "four"}},
      {"blank lines stay", "a\n\nb\n", std::nullopt, {"a", "", "b", ""}},
      {"unwrapped keeps blanks",
       "      leading and trailing  ",
       std::nullopt,
       {"      leading and trailing  "}},
      {"wraps at blanks",
       "Please restart your computer",
       120,
       {"Please", "restart your", "computer"}},
      {"a word wider than the line keeps its own line",
       "a verylongwordindeed b",
       60,
       {"a", "verylongwordindeed", "b"}},
      {"ideographs break anywhere",
       "新的韌體在重新啟動之後",
       40,
       {"新的韌體", "在重新啟", "動之後"}},
      {"closing marks and small kana stay with what precedes them",
       "アプリケーション。",
       50,
       {"アプリケー", "ション。"}},
      {"wrapping keeps hard breaks", "short\nshort again", 60, {"short", "short", "again"}},
      {"one ideograph is not left alone with its closing mark on the last line",
       "有効になります。",
       70,
       {"有効になり", "ます。"}},
      {"the last line keeps a word of its own", "one two three", 90, {"one two", "three"}},
  };
  // The same measure function is passed for every case, so a failure points at the layout rules
  // and not at a font.
  for (const Case& c : cases)
    EXPECT_EQ(layoutLines(c.text, c.width, TenPerCharacter), c.lines) << c.what;
}

}  // namespace
}  // namespace zelkor::ui::gui

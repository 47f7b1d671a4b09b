#pragma once
// What the dialogs share: the language codes, the Japanese font rule, the owner's title, and a
// simple top-to-bottom layout that sizes a dialog to its texts.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/label.h"

namespace zelkor::dialogs {

// LanguageCode values with texts of their own; every other value shows English.
inline constexpr std::int32_t kLanguageBig5 = 1;
inline constexpr std::int32_t kLanguageShiftJis = 2;

// The font every replaced Japanese text gets: "MS Gothic", regular, Shift-JIS character set,
// in the given size (points) or the size it had.
void UseJapaneseFont(ui::Control& control, std::optional<int> points = std::nullopt);

// The title of the window that owns `form` (the main window); a standing dialog created by the
// application has no owner and takes the main form's title. With neither, the form keeps its
// own title.
std::string OwnerTitle(const ui::Form& form);

// Where a question dialog's button leaves the form: a modal form ends with the button's modal
// result (or Cancel when it has none); a form shown without a modal loop closes.
void CloseAfterAnswer(ui::Form& form);

// Gives each button the width its caption needs, at least the standard 75 pixels.
void FitButtonWidth(ui::Button& button);

// Places `buttons` side by side, centred on the client area, at `top`.
void CentreButtons(ui::Form& form, int top, std::initializer_list<ui::Button*> buttons);

// Width that `buttons` take side by side.
int ButtonRowWidth(std::initializer_list<ui::Button*> buttons);

inline constexpr int kMargin = 16;     // from the client edge to the controls
inline constexpr int kLabelGap = 8;    // between stacked labels
inline constexpr int kButtonGap = 16;  // above the button row
inline constexpr int kButtonSpacing = 10;

// The layout of most dialogs: the visible labels stacked at the left margin, then one row of
// centred buttons; the client area is made as wide as the widest label or the button row
// needs (at least `minWidth`) and as high as the content.
void StackLayout(ui::Form& form, std::initializer_list<ui::Label*> labels,
                 std::initializer_list<ui::Button*> buttons, int minWidth);

}  // namespace zelkor::dialogs

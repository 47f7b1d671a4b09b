#pragma once
// Text in the code pages the Windows program stores its languages in (Big5, Shift-JIS): the
// tests check that every text has a place there.
#include <optional>
#include <string>

namespace zelkor::testing {

// `text` converted from code page `from` to `to` ("UTF-8", "BIG5", "SHIFT_JIS"); none when a
// character has no exact place in `to` or a name is unknown.
std::optional<std::string> ConvertCodePage(const std::string& text, const char* to,
                                           const char* from);

}  // namespace zelkor::testing

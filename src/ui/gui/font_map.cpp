/*
 * Picks the installed font family that draws a form's text, using fontconfig. A design font name
 * is matched against the mapping table, resolved to an installed family, and cached in the Impl
 * maps that FontMap owns. faceFor keeps that family when the text is plain ASCII or fully covered.
 * Otherwise it works out the text's language and goes through fontconfig's ranked families for
 * that language, counting missing characters per family. Charsets and language lists are fetched
 * once and then reused for the FontMap's lifetime.
 */
#include "ui/gui/font_map.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

namespace zelkor::ui::gui {

namespace {

// The designer's fonts and what stands for them here. Liberation Sans and Mono keep the metrics
// of Arial and Courier New, so texts take the room the layouts were made for; DejaVu Sans is
// the humanist face closest to Tahoma; IPAGothic is made to stand for MS Gothic.
const std::vector<FontMapping> kMappings = {
    {"Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"}, ""},
    {"Tahoma", {"DejaVu Sans", "Liberation Sans"}, ""},
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}, ""},
    {"Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono"}, ""},
    {"MS Gothic", {"IPAGothic", "IPAexGothic", "Noto Sans CJK JP"}, "ja"},
    // Any other name.
    {"", {"DejaVu Sans", "Liberation Sans"}, ""},
};

// Compares ASCII letters without regard to case, byte by byte, after casting to unsigned char so
// tolower never sees a negative value; the lengths must match first, so "arial" equals "Arial" but
// "Arial " does not.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The loop skips the row with an empty design name, so that fallback row is reached only through
// back(); it must stay last in kMappings.
const FontMapping& mappingFor(std::string_view designName) {
  for (const FontMapping& m : kMappings)
    if (!m.designName.empty() && sameName(m.designName, designName)) return m;
  return kMappings.back();
}

bool isKana(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
         (c >= 0xFF66 && c <= 0xFF9F);
}

bool isHangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xAC00 && c <= 0xD7A3);
}

bool isEastAsian(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || isHangul(c);
}

// A fontconfig pattern, substituted as the toolkit's own matching does.
FcPattern* matchPattern(const char* family, const char* language) {
  FcPattern* pattern = FcPatternCreate();
  if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (language) {
    FcLangSet* languages = FcLangSetCreate();
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcLangSetDestroy(languages);
  }
  // Applies the configuration's rules and then the defaults, so FcFontMatch and FcFontSort rank
  // fonts from a completed pattern; the caller owns the result and must destroy it.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// Collects every family name of the font in index order, stopping at the first index that has
// none; the result is empty when the font declares no family.
std::vector<std::string> familyNames(FcPattern* font) {
  std::vector<std::string> names;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    names.emplace_back(reinterpret_cast<const char*>(name));
  return names;
}

}  // namespace

const std::vector<FontMapping>& fontMappings() {
  return kMappings;
}

std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length; for example 0xE3 >> 4 is 0xE, so
    // the sequence is three bytes long.
    const int length = b < 0x80           ? 1
                       : (b >> 5) == 0x6  ? 2
                       : (b >> 4) == 0xE  ? 3
                       : (b >> 3) == 0x1E ? 4
                                          : 0;
    // A byte that cannot start a sequence, or a sequence that would run past the end, becomes one
    // character of its own value, and decoding moves on by one byte.
    if (length == 0 || i + length > s.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    // 0x7F >> length keeps the lead byte's payload bits: for a length of 3 the mask is 0x0F, and
    // each following byte adds 6 more bits.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

std::string_view textLanguage(const Font& font, std::string_view text) {
  bool eastAsian = false, kana = false, hangul = false;
  for (char32_t c : codePoints(text)) {
    eastAsian = eastAsian || isEastAsian(c);
    kana = kana || isKana(c);
    hangul = hangul || isHangul(c);
  }
  // The font's declared charset, or a design font made for Japanese, takes priority over the
  // script checks below. Ideographs in "MS Gothic" therefore give "ja" even without kana.
  if (!eastAsian) return {};
  if (font.charset == kShiftJisCharset || mappingFor(font.name).language == "ja") return "ja";
  if (font.charset == kChineseBig5Charset) return "zh-tw";
  if (kana) return "ja";
  if (hangul) return "ko";
  return "zh-tw";
}

// All three caches use std::less<> so they can be searched with a string_view. A null charset is
// cached too, so a family without a match is not queried again.
struct FontMap::Impl {
  std::map<std::string, std::string, std::less<>> designFamilies;
  std::map<std::string, std::vector<std::string>, std::less<>> languageFamilies;
  std::map<std::string, FcCharSet*, std::less<>> charsets;

  ~Impl() {
    for (auto& [family, charset] : charsets)
      if (charset) FcCharSetDestroy(charset);
  }

  // The family fontconfig gives for `family` when that is installed, else empty.
  static std::string installed(std::string_view family) {
    const std::string name(family);
    FcPattern* pattern = matchPattern(name.c_str(), nullptr);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string found;
    if (match) {
      // FcFontMatch returns the closest font even when the family is not installed, so a result
      // counts only if one of its family names equals the one asked for.
      for (const std::string& n : familyNames(match))
        if (sameName(n, family)) found = n;
      FcPatternDestroy(match);
    }
    return found;
  }

  FcCharSet* charset(const std::string& family) {
    if (auto it = charsets.find(family); it != charsets.end()) return it->second;
    FcPattern* pattern = matchPattern(family.c_str(), nullptr);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcCharSet* found = nullptr;
    FcCharSet* set = nullptr;
    // FcCharSetCopy takes a reference of its own, because the charset belongs to the match that is
    // destroyed next; ~Impl releases it.
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &set) == FcResultMatch)
      found = FcCharSetCopy(set);
    if (match) FcPatternDestroy(match);
    charsets.emplace(family, found);
    return found;
  }

  // The families fontconfig offers for a language, best first; only those that declare it.
  const std::vector<std::string>& forLanguage(std::string_view language) {
    if (auto it = languageFamilies.find(language); it != languageFamilies.end()) return it->second;
    const std::string lang(language);
    FcPattern* pattern = matchPattern("sans-serif", lang.c_str());
    FcResult result;
    // Ranks every font by closeness to a sans-serif pattern for the language, most preferred
    // first.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    std::vector<std::string> families;
    std::vector<std::string> others;  // fonts that cover other languages, kept as a last resort
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
      FcPattern* font = sorted->fonts[i];
      const auto names = familyNames(font);
      if (names.empty()) continue;
      FcLangSet* languages = nullptr;
      const bool declares =
          FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch &&
          FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(lang.c_str())) !=
              FcLangDifferentLang;
      // Each family is listed once, under the name it gives first, keeping fontconfig's order.
      // Families that declare the language come before all the others.
      auto& list = declares ? families : others;
      if (std::find(list.begin(), list.end(), names.front()) == list.end())
        list.push_back(names.front());
    }
    if (sorted) FcFontSetDestroy(sorted);
    families.insert(families.end(), others.begin(), others.end());
    return languageFamilies.emplace(lang, std::move(families)).first->second;
  }
};

FontMap::FontMap() : impl_(new Impl) {
  // Initialises fontconfig when a FontMap is constructed.
  FcInit();
}

FontMap::~FontMap() {
  delete impl_;
}

const std::string& FontMap::familyFor(std::string_view designName) {
  const FontMapping& mapping = mappingFor(designName);
  // The cache key is the table's design name, not the name asked for, so every unknown name shares
  // the fallback row's single entry.
  const std::string key(mapping.designName);
  if (auto it = impl_->designFamilies.find(key); it != impl_->designFamilies.end())
    return it->second;
  std::string family;
  for (std::string_view candidate : mapping.families) {
    family = Impl::installed(candidate);
    if (!family.empty()) break;
  }
  // None of the table's families is installed: whatever the system's default face is.
  if (family.empty() && !mapping.language.empty()) family = preferredFamily(mapping.language);
  // Falls back to DejaVu Sans and finally to the generic "sans-serif" alias, so the cached family
  // is never empty. Returned references stay valid because std::map nodes do not move.
  if (family.empty()) family = Impl::installed("DejaVu Sans");
  if (family.empty()) family = "sans-serif";
  return impl_->designFamilies.emplace(key, family).first->second;
}

const std::string& FontMap::preferredFamily(std::string_view language) {
  static const std::string none;
  const auto& families = impl_->forLanguage(language);
  // Returns a reference to a static empty string when fontconfig offers no family for the
  // language.
  return families.empty() ? none : families.front();
}

bool FontMap::covers(const std::string& family, std::string_view text) {
  FcCharSet* set = impl_->charset(family);
  if (!set) return false;
  for (char32_t c : codePoints(text)) {
    // Line breaks and tabs need no glyph, so they never count as missing.
    if (c == '\n' || c == '\r' || c == '\t') continue;
    if (!FcCharSetHasChar(set, c)) return false;
  }
  return true;
}

Face FontMap::faceFor(const Font& font, std::string_view text) {
  Face face{familyFor(font.name), font.style.bold, font.style.italic};
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Pure ASCII text skips the charset lookup and keeps the table's family.
  if (ascii || covers(face.family, text)) return face;
  std::string_view language = textLanguage(font, text);
  if (language.empty()) language = "en";
  // The language's best font that has every character; else the one that lacks the fewest.
  const std::vector<char32_t> characters = codePoints(text);
  // Starting at size + 1 means the first family with a charset always wins at first, even if it
  // lacks every character. For a three-character text where family A lacks 1 and B lacks 0, B wins
  // and the loop stops. With no usable family, the table's family stays.
  std::size_t fewestMissing = characters.size() + 1;
  std::string best = face.family;
  for (const std::string& family : impl_->forLanguage(language)) {
    FcCharSet* set = impl_->charset(family);
    if (!set) continue;
    const auto missing = static_cast<std::size_t>(
        std::count_if(characters.begin(), characters.end(), [&](char32_t c) {
          return c != '\n' && c != '\r' && c != '\t' && !FcCharSetHasChar(set, c);
        }));
    if (missing < fewestMissing) {
      fewestMissing = missing;
      best = family;
    }
    if (missing == 0) break;
  }
  face.family = best;
  return face;
}

}  // namespace zelkor::ui::gui

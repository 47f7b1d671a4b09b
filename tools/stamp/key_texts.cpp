/*
 * Compares each key text of the layout with the bytes at its offset in the area and refuses at the
 * first mismatch. Both the ELF and the PE locators call it last.
 */
#include "key_texts.h"

#include <cstring>
#include <string>
#include <vector>

#include "image/stamped_layout.h"
#include "stamp_error.h"

namespace zelkor::stamp {

void CheckKeyTexts(const ByteSource& file, std::uint64_t areaOffset) {
  for (const image::KeyText& key : image::kKeyTexts) {
    std::vector<std::uint8_t> text(key.text.size());
    file.read(areaOffset + key.offset, text);
    if (std::memcmp(text.data(), key.text.data(), text.size()) != 0) {
      throw StampRefusal("has a damaged stamped area: the key text \"" + std::string(key.text) +
                         "\" is not at offset " + std::to_string(key.offset));
    }
  }
}

}  // namespace zelkor::stamp

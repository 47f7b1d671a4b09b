#pragma once
// The parameter block of a typical release: one 2 MiB image for "DVDRW 18X18X12X" drives with
// revisions "Z!!!".."Z~~~" and "0A3!".."0A3~". An unstamped build carries it with an image
// count of 0, so the program runs, shows its captions and says that it holds no firmware.
#include <array>
#include <cstdint>
#include <string_view>

#include "image/stamped_layout.h"

namespace zelkor::image {

using BlockBytes = std::array<std::uint8_t, kBlockSize>;

constexpr BlockBytes MakeExampleBlock(char imageCountDigit) {
  BlockBytes b{};
  auto put = [&b](std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) b[offset + i] = std::uint8_t(text[i]);
  };
  put(field::kBanner.offset, "[Zelkor stamp block]");
  put(field::kToolVersion.offset, "v0.1.0");
  put(field::kTelephone.offset, "+1-555-0100");
  put(field::kTitle.offset, "Flash Program for DVDRW 18X18X12X");
  put(field::kStampDate.offset, "2024/01/01");
  put(field::kStationAddress.offset, "00-00-00-00-00-00");
  put(field::kModelName.offset, "DVDRW 18X18X12X");
  for (const KeyText& key : kKeyTexts) put(key.offset, key.text);
  put(field::kTransferBlockSize.offset, "4096");
  put(field::kTrayCycleCount.offset, "00");

  for (int t = 0; t < kConstraintTables; ++t) {
    for (int k = 0; k < kRowsPerTable; ++k) {
      if (t == 0 && k < 2) {
        put(RowLowField(t, k).offset, k == 0 ? "Z!!!" : "0A3!");
        put(RowHighField(t, k).offset, k == 0 ? "Z~~~" : "0A3~");
        put(RowVendorField(t, k).offset, "DVDRW   ");
        put(RowProductField(t, k).offset, "18X18X12X       ");
      } else {
        const char number[3] = {char('1' + t), char('1' + k), 0};
        put(RowLowField(t, k).offset, "#FLSH");
        put(RowLowField(t, k).offset + 5, std::string_view(number, 2));
        put(RowHighField(t, k).offset, "#");
        put(RowVendorField(t, k).offset, "#");
        put(RowProductField(t, k).offset, "#");
      }
    }
  }

  put(OptionDigitOffset(1), "00011010011011100000000000000000");
  b[OptionDigitOffset(11)] = std::uint8_t(imageCountDigit);
  for (int n = 1; n <= kMaxImages; ++n) {
    put(ImageStartField(n).offset, "0000000000");
    put(ImageSizeField(n).offset, n == 1 ? "0002097152" : "0000000000");
    put(ImageRevisionField(n).offset, n == 1 ? std::string_view("DU34") : kEmptyRevision);
  }
  return b;
}

}  // namespace zelkor::image

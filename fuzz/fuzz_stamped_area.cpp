// The stamped area as start-up reads it: the fuzz bytes are the text block and the key blocks of
// a release; the image area behind them stays as it is. The walk is start-up's: decode the
// option digits and numbers, refuse a block whose images or block size are out of range, then
// locate every image, read its revision both ways and unscramble it (twice, which restores it:
// the scramble is its own inverse).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "image/image_location.h"
#include "image/option_settings.h"
#include "image/scramble.h"
#include "image/stamped_area.h"

using namespace zelkor::image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> bytes(kAreaSize, 0);
  const StampedArea area(bytes);
  std::fill_n(bytes.begin(), kImageBaseOffset, std::uint8_t{0});
  std::memcpy(bytes.data(), data, std::min(size, kImageBaseOffset));

  // Every text and row reads inside its field, whatever the bytes.
  for (const TextField f : {field::kBanner, field::kToolVersion, field::kTitle, field::kOptions,
                            field::kTransferBlockSize, field::kTrayCycleCount}) {
    if (area.text(f).size() > f.width) __builtin_trap();
  }
  (void)DetectConstraintLongForm(area);

  OptionSettings settings;
  try {
    DecodeOptions(area, settings);
  } catch (const ConversionError&) {
    return 0;  // start-up shows it as an error and ends
  }
  if (settings.ImageCount < 0 || settings.ImageCount > kMaxImages) __builtin_trap();
  for (const OptionDigit& digit : kOptionDigits) (void)OptionValue(settings, digit.id);
  for (int t = 0; t < kConstraintTables; ++t) {
    for (int k = 0; k < kRowsPerTable; ++k) {
      const ConstraintRow row = area.row(t, k);
      if (row.low.size() > kRevisionBoundLimit || row.high.size() > kRevisionBoundLimit) {
        __builtin_trap();  // start-up cut every bound at 7 characters
      }
    }
  }

  if (ValidateStampedArea(area, settings)) return 0;
  for (int n = 1; n <= settings.ImageCount; ++n) {
    // A block that passed the check locates each of its images without an exception.
    const ImageSlot slot = ImageLocation(area, n);
    (void)NewRevision(area, n, settings.ConstraintLongForm);
    (void)NewRevision(area, n, !settings.ConstraintLongForm);
    const std::span<std::uint8_t> image(slot.data, slot.length);
    const std::int32_t sum = RevisionSum(slot.newRevision);
    if (UnscrambleImage(image, slot.key(), sum)) UnscrambleImage(image, slot.key(), sum);
  }
  return 0;
}

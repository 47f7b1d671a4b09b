// Stands in for the zelkor executable in the stamping tests: it links the stamped area the same
// way, decodes it at start-up and prints what it finds, including a hash of each image as the
// worker would flash it (after unscrambling, unless the engine flashes the stored bytes).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/image_location.h"
#include "image/option_settings.h"
#include "image/scramble.h"
#include "image/stamped_area.h"

namespace {

std::uint64_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

int main() {
  using namespace zelkor::image;
  const StampedArea area = EmbeddedStampedArea();
  OptionSettings& settings = ProcessSettings();
  try {
    DecodeOptions(area, settings);
  } catch (const ConversionError& error) {
    std::printf("exception=%s\n", error.what());
    return 3;
  }
  std::printf("title=%s\n", area.text(field::kTitle).c_str());
  std::printf("ImageCount=%d\n", settings.ImageCount);
  std::printf("TransferBlockSize=%d\n", settings.TransferBlockSize);
  std::printf("TrayCycleCount=%d\n", settings.TrayCycleCount);
  std::printf("MarkedBanner=%d\n", settings.MarkedBanner ? 1 : 0);
  std::printf("UsePortDriver=%d\n", settings.UsePortDriver ? 1 : 0);
  if (const auto problem = ValidateStampedArea(area, settings)) {
    std::printf("problem=%s\n", problem->detail.c_str());
    return 4;
  }
  for (int n = 1; n <= settings.ImageCount; ++n) {
    const ImageSlot slot = ImageLocation(area, n);
    std::vector<std::uint8_t> copy(slot.data, slot.data + slot.length);
    const std::uint64_t stored = Fnv1a(copy.data(), copy.size());
    UnscrambleImage(copy, slot.key(), RevisionSum(slot.newRevision));
    std::printf("image%d=%u %u %s %016llx %016llx\n", n, slot.start, slot.length,
                slot.newRevision.c_str(), static_cast<unsigned long long>(stored),
                static_cast<unsigned long long>(Fnv1a(copy.data(), copy.size())));
  }
  return 0;
}

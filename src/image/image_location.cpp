/*
 * Locates stamped images and checks the stamped block before use. ReadExtent parses an image's
 * start and size texts through StampedNumber, and Extent::inside tests them against the image
 * area. ImageLocation throws when that test fails, while ValidateStampedArea reports the first
 * failing image as a StampProblem. NewRevision and StampProblemText supply the texts that the
 * drive list and the error box show.
 */
#include "image/image_location.h"

#include <stdexcept>

#include "image/trim.h"

namespace zelkor::image {

namespace {

void CheckImageNumber(int n) {
  if (n < 1 || n > kMaxImages) throw std::out_of_range("image number out of range");
}

struct Extent {
  std::int64_t start;
  std::int64_t size;
  // Start and size are held in 64 bits, so start + size cannot overflow even when both are near
  // the 32-bit maximum. A negative value, which StampedNumber accepts, fails here.
  bool inside() const {
    return start >= 0 && size >= 0 && start + size <= std::int64_t{kImageAreaSize};
  }
};

Extent ReadExtent(const StampedArea& area, int n) {
  const std::string number = std::to_string(n);
  return {StampedNumber(area.text(ImageStartField(n)), "start of image " + number),
          StampedNumber(area.text(ImageSizeField(n)), "size of image " + number)};
}

}  // namespace

ImageSlot ImageLocation(const StampedArea& area, int n) {
  CheckImageNumber(n);
  const Extent extent = ReadExtent(area, n);
  if (!extent.inside()) {
    throw std::out_of_range("image " + std::to_string(n) + " lies outside the image area");
  }
  ImageSlot slot;
  slot.start = static_cast<std::uint32_t>(extent.start);
  slot.length = static_cast<std::uint32_t>(extent.size);
  slot.data = area.imageBase() + extent.start;
  slot.keyBlock = area.keyBlock(n).data();
  slot.newRevision = area.text(ImageRevisionField(n));
  return slot;
}

std::string NewRevision(const StampedArea& area, int n, bool longForm) {
  CheckImageNumber(n);
  const TextField revision = ImageRevisionField(n);
  if (!longForm) return area.text(revision).substr(0, 4);
  // Writes a NUL into the block itself at byte 7 of the revision field. Every later text() of this
  // field stops there, not only this call.
  area.block()[revision.offset + kRevisionBoundLimit] = 0;
  return std::string(TrimBlanks(area.text(revision)));
}

std::optional<StampProblem> ValidateStampedArea(const StampedArea& area,
                                                const OptionSettings& settings) {
  // Bounded by kMaxImages as well as ImageCount. Only the first bad image is reported, because the
  // loop returns on it.
  for (int n = 1; n <= settings.ImageCount && n <= kMaxImages; ++n) {
    std::string detail;
    try {
      const Extent extent = ReadExtent(area, n);
      if (extent.inside()) continue;
      detail = "image " + std::to_string(n) + " (start " + std::to_string(extent.start) +
               ", size " + std::to_string(extent.size) + ") reaches beyond the image area of " +
               std::to_string(kImageAreaSize) + " bytes";
    } catch (const ConversionError& error) {
      detail = error.what();
    }
    return StampProblem{StampProblem::Kind::ImageOutsideArea, n, std::move(detail)};
  }
  if (settings.TransferBlockSize < 1 || settings.TransferBlockSize > kMaxTransferBlockSize) {
    return StampProblem{StampProblem::Kind::TransferBlockSize, 0,
                        "transfer block size " + std::to_string(settings.TransferBlockSize) +
                            " is outside 1.." + std::to_string(kMaxTransferBlockSize)};
  }
  return std::nullopt;
}

std::string_view StampProblemText(std::int32_t languageCode) {
  switch (languageCode) {
    case 1:
      return "執行檔內的韌體資料無效 !";
    case 2:
      return "EXE FILE内のファームウェアデータが無効です。";
    default:
      return "Invalid F/W data in executable !";
  }
}

}  // namespace zelkor::image

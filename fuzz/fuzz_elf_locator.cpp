// The stamped-area locators of `zelkor-stamp show`, through the dispatcher that picks the ELF or
// the PE one from the first bytes: the fuzz bytes are the start of a file. An input of odd
// length goes on with a stamped area's worth of zero bytes, as a real build does behind its
// headers; that needs no memory, since the locator reads only what it asks for.
// Every read must lie inside the file. A located area is described as `show` describes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "area_locator.h"
#include "byte_source.h"
#include "image/stamped_area.h"
#include "report.h"
#include "stamp_error.h"

using namespace zelkor;

namespace {

class FileWithTail final : public stamp::ByteSource {
 public:
  FileWithTail(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size), tail_(size % 2 == 1 ? image::kAreaSize : 0) {}
  std::uint64_t size() const override { return size_ + tail_; }
  void read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    if (offset > size() || into.size() > size() - offset) __builtin_trap();
    std::fill(into.begin(), into.end(), std::uint8_t{0});
    if (offset < size_) {
      const std::size_t n = std::min<std::size_t>(into.size(), size_ - offset);
      std::memcpy(into.data(), data_ + offset, n);
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t tail_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FileWithTail file(data, size);
  std::size_t offset = 0;
  try {
    offset = stamp::LocateStampedArea(file).offset;
  } catch (const stamp::StampRefusal&) {
    return 0;
  }
  if (offset > file.size() || image::kAreaSize > file.size() - offset) __builtin_trap();
  // The area's bytes: those of the input, then the zeros of the tail. Only what the last input
  // wrote is cleared, so a large area costs no more than the input.
  static std::vector<std::uint8_t> area(image::kAreaSize);
  static std::size_t dirty = 0;
  std::fill_n(area.begin(), dirty, std::uint8_t{0});
  dirty = offset < size ? std::min(size - offset, image::kAreaSize) : 0;
  std::memcpy(area.data(), data + offset, dirty);
  const stamp::ShowReport report = stamp::Describe(image::StampedArea(area), offset);
  (void)stamp::FormatText(report);
  (void)stamp::FormatJson(report);
  return 0;
}

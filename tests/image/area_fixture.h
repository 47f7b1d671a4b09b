#pragma once
// A stamped area in memory, initialised with the stamped example (one 2 MiB image).
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "image/example_block.h"
#include "image/stamped_area.h"

namespace zelkor::image::testing {

class ExampleArea {
 public:
  ExampleArea() : bytes_(kAreaSize, 0), area_(bytes_) {
    const BlockBytes block = MakeExampleBlock('1');
    std::memcpy(bytes_.data(), block.data(), block.size());
  }
  ExampleArea(const ExampleArea&) = delete;
  ExampleArea& operator=(const ExampleArea&) = delete;

  const StampedArea& area() const { return area_; }
  std::uint8_t* block() { return bytes_.data(); }
  // Overwrites raw bytes of the block, without touching what follows.
  void poke(std::size_t offset, std::string_view text) {
    std::memcpy(bytes_.data() + offset, text.data(), text.size());
  }

 private:
  std::vector<std::uint8_t> bytes_;
  StampedArea area_;
};

}  // namespace zelkor::image::testing

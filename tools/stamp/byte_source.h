#pragma once
// The bytes of a file as the ELF locator reads them: its size and any part of it, so that a file
// on disk need not be read whole to find one section.
#include <cstdint>
#include <cstring>
#include <span>

namespace zelkor::stamp {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `into` from `offset`; the caller keeps the range inside size().
  virtual void read(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

// A file already in memory.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    if (!into.empty()) std::memcpy(into.data(), bytes_.data() + offset, into.size());
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace zelkor::stamp

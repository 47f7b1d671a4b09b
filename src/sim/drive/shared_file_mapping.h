#pragma once
// A file mapped shared into memory, so that what is written to it survives the process however
// it ends: the kept flash of a simulated drive. One implementation per operating system.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace zelkor::sim {

class SharedFileMapping {
 public:
  // Opens `file` (created when missing) and maps `size` bytes of it. A new or empty file is
  // extended to `size` and reported fresh; a file of another size is refused. Throws
  // std::runtime_error saying why, in words that follow the file's name.
  SharedFileMapping(const std::filesystem::path& file, std::size_t size);
  ~SharedFileMapping();
  SharedFileMapping(const SharedFileMapping&) = delete;
  SharedFileMapping& operator=(const SharedFileMapping&) = delete;

  std::span<std::uint8_t> bytes() const { return {base_, size_}; }
  bool fresh() const { return fresh_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  bool fresh_ = false;
  [[maybe_unused]] void* mappingHandle_ = nullptr;  // Windows only: the file-mapping object
};

}  // namespace zelkor::sim

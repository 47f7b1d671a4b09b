#pragma once
// Reading the inputs and writing the stamped copy. Inputs are read only when they are regular
// files, and only as far as needed. The copy appears under its name only when it is complete: it
// is written to a temporary file beside it, flushed to disk and renamed.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "byte_source.h"

namespace zelkor::stamp {

// An input file. Anything but a regular file is refused before it is opened: a named pipe
// would block the open or the reads, a device might never end.
class InputFile final : public ByteSource {
 public:
  // StampRefusal when `path` is not a regular file or cannot be opened.
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const override { return size_; }
  std::filesystem::perms permissions() const { return permissions_; }
  // StampRefusal when the range cannot be read (the file shrank, or a read error).
  void read(std::uint64_t offset, std::span<std::uint8_t> into) const override;
  std::vector<std::uint8_t> readAll() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::filesystem::perms permissions_ = std::filesystem::perms::none;
};

// The whole file; StampRefusal when it is not a regular file or cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to `path` atomically with the permission bits `mode` (so an executable stays
// executable). StampRefusal on failure, with nothing left behind.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::filesystem::perms mode);

}  // namespace zelkor::stamp

#include "sim/drive/flash_storage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace zelkor::sim {

namespace {

constexpr std::string_view kMagic = "ZELKORFL";
constexpr std::size_t kStateAt = 8;
constexpr std::uint8_t kWhole = 0, kProgramming = 1;

void Fill(std::span<std::uint8_t> cells, std::span<std::uint8_t> record,
          const std::vector<std::uint8_t>& initial) {
  const std::size_t n = std::min(initial.size(), cells.size());
  std::copy_n(initial.begin(), n, cells.begin());
  std::fill(cells.begin() + std::ptrdiff_t(n), cells.end(), std::uint8_t{0xFF});
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  std::copy(kMagic.begin(), kMagic.end(), record.begin());
  record[kStateAt] = kWhole;
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error("the drive's flash file " + file.string() + " " + why);
}

}  // namespace

FlashStorage::FlashStorage(std::size_t size, const std::vector<std::uint8_t>& initial)
    : memory_(FileSize(size)) {
  cells_ = std::span(memory_).first(size);
  record_ = std::span(memory_).subspan(size);
  Fill(cells_, record_, initial);
}

FlashStorage::FlashStorage(const std::filesystem::path& file, std::size_t size,
                           const std::vector<std::uint8_t>& initial) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) Fail(file, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info {};
  const bool fresh = ::fstat(fd, &info) == 0 && info.st_size == 0;
  const auto wanted = static_cast<off_t>(FileSize(size));
  if (!fresh && info.st_size != wanted) {
    ::close(fd);
    Fail(file, "holds " + std::to_string(info.st_size) + " bytes, not the " +
                   std::to_string(wanted) + " of this drive's flash and record");
  }
  if (fresh && ::ftruncate(fd, wanted) != 0) {
    const int error = errno;
    ::close(fd);
    Fail(file, std::string("cannot be written: ") + std::strerror(error));
  }
  void* mapping = ::mmap(nullptr, std::size_t(wanted), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int error = errno;
  ::close(fd);
  if (mapping == MAP_FAILED) Fail(file, std::string("cannot be mapped: ") + std::strerror(error));
  mapping_ = mapping;
  mappedSize_ = std::size_t(wanted);
  const std::span<std::uint8_t> all(static_cast<std::uint8_t*>(mapping), mappedSize_);
  cells_ = all.first(size);
  record_ = all.subspan(size);
  if (fresh) {
    Fill(cells_, record_, initial);
  } else if (!std::equal(kMagic.begin(), kMagic.end(), record_.begin())) {
    ::munmap(mapping_, mappedSize_);
    Fail(file, "is no kept flash (its record is missing)");
  }
}

FlashStorage::~FlashStorage() {
  if (mapping_ != nullptr) ::munmap(mapping_, mappedSize_);
}

bool FlashStorage::whole() const {
  return record_[kStateAt] == kWhole;
}

void FlashStorage::setWhole(bool whole) {
  record_[kStateAt] = whole ? kWhole : kProgramming;
}

}  // namespace zelkor::sim

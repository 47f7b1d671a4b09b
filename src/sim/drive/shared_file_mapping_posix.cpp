/*
 * Opens or creates the file, sets it to the wanted size only when it is empty, and maps it shared
 * for reading and writing. Every failure closes the descriptor and throws.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/drive/shared_file_mapping.h"

namespace zelkor::sim {

SharedFileMapping::SharedFileMapping(const std::filesystem::path& file, std::size_t size) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error(std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info {};
  fresh_ = ::fstat(fd, &info) == 0 && info.st_size == 0;
  const auto wanted = static_cast<off_t>(size);
  if (!fresh_ && info.st_size != wanted) {
    ::close(fd);
    throw std::runtime_error("holds " + std::to_string(info.st_size) + " bytes, not the " +
                             std::to_string(wanted) + " of this drive's flash and record");
  }
  // ftruncate extends an empty file with zero bytes.
  if (fresh_ && ::ftruncate(fd, wanted) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(std::string("cannot be written: ") + std::strerror(error));
  }
  void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // errno is read before close() can change it. The mapping stays valid after the descriptor is
  // closed.
  const int error = errno;
  ::close(fd);
  if (mapping == MAP_FAILED)
    throw std::runtime_error(std::string("cannot be mapped: ") + std::strerror(error));
  base_ = static_cast<std::uint8_t*>(mapping);
  size_ = size;
}

// Unmaps the whole size mapped by the constructor.
SharedFileMapping::~SharedFileMapping() {
  ::munmap(base_, size_);
}

}  // namespace zelkor::sim

/*
 * Does the same on Windows. It opens or creates the file shared for reading and writing and
 * refuses a non-empty file of another size. It then creates a mapping object and a view over it,
 * keeping the mapping handle for the destructor.
 */
#include <windows.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "sim/drive/shared_file_mapping.h"

namespace zelkor::sim {

namespace {

std::string Describe(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

}  // namespace

SharedFileMapping::SharedFileMapping(const std::filesystem::path& file, std::size_t size) {
  const HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot be opened: " + Describe(GetLastError()));
  LARGE_INTEGER held{};
  // An empty file, new or existing, is fresh. An existing file of exactly size bytes is used as it
  // stands.
  fresh_ = GetFileSizeEx(handle, &held) != 0 && held.QuadPart == 0;
  if (!fresh_ && held.QuadPart != static_cast<LONGLONG>(size)) {
    CloseHandle(handle);
    throw std::runtime_error("holds " + std::to_string(held.QuadPart) + " bytes, not the " +
                             std::to_string(size) + " of this drive's flash and record");
  }
  // Mapping a fresh file at the wanted size extends it, zero-filled, as ftruncate does.
  const HANDLE mapping =
      CreateFileMappingW(handle, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size), nullptr);
  // The error is read before CloseHandle can overwrite it.
  const DWORD mappingError = GetLastError();
  // The mapping keeps the file open.
  CloseHandle(handle);
  if (mapping == nullptr) throw std::runtime_error("cannot be mapped: " + Describe(mappingError));
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (view == nullptr) {
    const DWORD error = GetLastError();
    // The mapping handle is closed here because the destructor does not run when a constructor
    // throws.
    CloseHandle(mapping);
    throw std::runtime_error("cannot be mapped: " + Describe(error));
  }
  mappingHandle_ = mapping;
  base_ = static_cast<std::uint8_t*>(view);
  size_ = size;
}

SharedFileMapping::~SharedFileMapping() {
  // The view is unmapped before the mapping object's handle is closed.
  UnmapViewOfFile(base_);
  CloseHandle(static_cast<HANDLE>(mappingHandle_));
}

}  // namespace zelkor::sim

#include "platform/windows/windows_optical_drives.h"

#include <windows.h>

// After windows.h, which they build on.
#include <ntddscsi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/windows/windows_pass_through.h"

namespace zelkor::platform {

namespace {

// Adapters that do not say what alignment they need get a page-aligned buffer: no adapter asks
// for more.
constexpr ULONG kUnknownAlignmentMask = 0xFFF;

// "D:\" or "D:" -> "D:"; none for anything else.
std::optional<std::string> LetterOf(const std::string& root) {
  if (root.size() < 2 || root[1] != ':') return std::nullopt;
  const char letter = root[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return std::nullopt;
  return root.substr(0, 2);
}

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE OpenLetter(const std::string& letter, DWORD access) {
  const std::string path = "\\\\.\\" + letter;
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The address query; none when the system does not support it for this device.
std::optional<SCSI_ADDRESS> QueryAddress(HANDLE handle) {
  SCSI_ADDRESS address{};
  address.Length = sizeof address;
  DWORD returned = 0;
  if (!::DeviceIoControl(handle, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof address,
                         &returned, nullptr)) {
    return std::nullopt;
  }
  return address;
}

// A data buffer on the adapter's alignment, kept for the handle's life and grown as needed.
class AlignedBuffer {
 public:
  ~AlignedBuffer() { release(); }
  std::uint8_t* reserve(std::size_t size) {
    if (size > size_) {
      release();
      // Whole pages: the strongest alignment any adapter asks for.
      data_ = static_cast<std::uint8_t*>(
          ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      size_ = data_ ? size : 0;
    }
    return data_;
  }

 private:
  void release() {
    if (data_) ::VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = 0;
  }
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class PassThroughDriveHandle final : public DriveHandle {
 public:
  explicit PassThroughDriveHandle(HANDLE handle) : handle_(handle) {
    IO_SCSI_CAPABILITIES capabilities{};
    DWORD returned = 0;
    if (::DeviceIoControl(handle_.get(), IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, &capabilities,
                          sizeof capabilities, &returned, nullptr) &&
        returned >= offsetof(IO_SCSI_CAPABILITIES, AlignmentMask) + sizeof(ULONG)) {
      alignmentMask_ = capabilities.AlignmentMask;
    }
    if (const auto address = QueryAddress(handle_.get())) {
      address_.portNumber = address->PortNumber;
      address_.pathId = address->PathId;
      address_.targetId = address->TargetId;
      address_.lun = address->Lun;
    }
  }

  ScsiOutcome execute(const ScsiCommand& command) override {
    const bool data = !command.data.empty() && command.direction != DataDirection::None;
    std::uint8_t* buffer = data ? command.data.data() : nullptr;
    // The adapter moves the data straight from and to the buffer, so it must lie on the
    // adapter's alignment; a caller's buffer that does not goes through our own.
    const bool bounce = data && (reinterpret_cast<std::uintptr_t>(buffer) & alignmentMask_) != 0;
    if (bounce) {
      buffer = bounce_.reserve(command.data.size());
      if (!buffer) {
        ScsiOutcome outcome;
        outcome.osError = ERROR_NOT_ENOUGH_MEMORY;
        return outcome;
      }
      if (command.direction == DataDirection::Out) {
        std::memcpy(buffer, command.data.data(), command.data.size());
      }
    }
    PassThroughRequest request = MakePassThroughRequest(command, address_, buffer);
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(handle_.get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &request,
                                      sizeof request, &request, sizeof request, &returned, nullptr);
    const DWORD error = ok ? 0 : ::GetLastError();
    ScsiOutcome outcome = PassThroughOutcome(request, ok != FALSE, error);
    if (bounce && command.direction == DataDirection::In && outcome.transportOk) {
      std::memcpy(command.data.data(), buffer,
                  std::min<std::size_t>(outcome.transferred, command.data.size()));
    }
    return outcome;
  }

  std::optional<AddressAnswer> queryAddress() override {
    const auto address = QueryAddress(handle_.get());
    if (!address) return std::nullopt;
    // A length of 0 is the system's "no address" answer.
    if (address->Length == 0) return AddressAnswer{};
    return AddressAnswer{true,
                         {address->PortNumber, address->PathId, address->TargetId, address->Lun}};
  }

 private:
  OwnedHandle handle_;
  ULONG alignmentMask_ = kUnknownAlignmentMask;
  ScsiAddress address_;
  AlignedBuffer bounce_;
};

}  // namespace

std::optional<std::vector<std::string>> WindowsOpticalDrives::logicalDriveRoots() const {
  const DWORD size = ::GetLogicalDriveStringsA(0, nullptr);
  if (size == 0) return std::nullopt;
  std::vector<char> text(size + 1, '\0');
  const DWORD used = ::GetLogicalDriveStringsA(size, text.data());
  // A letter may appear between the two calls: then the list no longer fits.
  if (used == 0 || used > size) return std::nullopt;
  std::vector<std::string> roots;
  for (const char* at = text.data(); *at != '\0'; at += std::strlen(at) + 1) roots.emplace_back(at);
  return roots;
}

DriveType WindowsOpticalDrives::driveType(const std::string& root) const {
  const UINT type = ::GetDriveTypeA(root.c_str());
  return type <= DRIVE_RAMDISK ? static_cast<DriveType>(type) : DriveType::Unknown;
}

OpenedDrive WindowsOpticalDrives::open(const std::string& root) {
  const auto letter = LetterOf(root);
  if (!letter) return {nullptr, kErrorFileNotFound};
  const HANDLE handle = OpenLetter(*letter, GENERIC_READ | GENERIC_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, static_cast<int>(::GetLastError())};
  return {std::make_unique<PassThroughDriveHandle>(handle), 0};
}

std::optional<SystemAddress> WindowsOpticalDrives::systemAddress(const std::string& root) const {
  const auto letter = LetterOf(root);
  if (!letter) return std::nullopt;
  // The address query needs no access rights to the device, so no administrator either.
  const OwnedHandle handle(OpenLetter(*letter, 0));
  if (!handle.valid()) return std::nullopt;
  const auto address = QueryAddress(handle.get());
  if (!address || address->Length == 0) return std::nullopt;
  return SystemAddress{address->PortNumber, address->PathId, address->TargetId, address->Lun};
}

std::optional<std::string> WindowsOpticalDrives::deviceName(const std::string& root) const {
  const auto letter = LetterOf(root);
  if (!letter) return std::nullopt;
  char target[MAX_PATH + 1] = {};
  // The answer is a list of names; the first is the one in use.
  if (::QueryDosDeviceA(letter->c_str(), target, MAX_PATH) == 0) return std::nullopt;
  return std::string(target);
}

}  // namespace zelkor::platform

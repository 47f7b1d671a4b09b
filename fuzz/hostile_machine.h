#pragma once
// A machine whose drive is the fuzz input: every answer a drive gives through any of the
// three doors (pass-through commands, task-file ports, kernel-driver requests) is taken from
// the fuzz bytes in order. Once they run out, every byte reads as kSpentByte, so an input
// always ends. Machine time moves on at every reading of the clock and nothing sleeps for
// real: a time-out passes within a few hundred readings, and an engine that waits without a
// time-out shows as a hang.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/absent_devices.h"
#include "platform/platform.h"

namespace zelkor::fuzzing {

inline constexpr std::uint8_t kSpentByte = 0x00;

class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data, size) {}

  std::uint8_t byte() { return next_ < data_.size() ? data_[next_++] : kSpentByte; }
  std::uint16_t word() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  std::uint32_t dword() {
    const std::uint32_t low = word();
    return low | (std::uint32_t(word()) << 16);
  }
  // Fills `into` with the next bytes, kSpentByte past the end.
  void fill(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), data_.size() - next_);
    std::copy_n(data_.begin() + std::ptrdiff_t(next_), n, into.begin());
    std::fill(into.begin() + std::ptrdiff_t(n), into.end(), kSpentByte);
    next_ += n;
  }
  bool spent() const { return next_ >= data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t next_ = 0;
};

// Machine time that moves 10 ms at every reading.
class PollingClock final : public platform::Clock {
 public:
  std::chrono::nanoseconds now() const override {
    now_ += std::chrono::milliseconds(10);
    return now_;
  }
  std::chrono::steady_clock::time_point realTimeAt(std::chrono::nanoseconds) const override {
    return std::chrono::steady_clock::now();  // every wait ends at once
  }
  bool hasPerformanceCounter() const override { return true; }

 private:
  mutable std::chrono::nanoseconds now_{std::chrono::seconds(1)};
};

class FixedFacts final : public platform::SystemFacts {
 public:
  explicit FixedFacts(platform::OsFamily family) : family_(family) {}
  platform::OsFamily family() const override { return family_; }
  std::optional<bool> queryWow64() const override { return false; }
  platform::AdministratorsMembership administratorsMembership() const override {
    platform::AdministratorsMembership member;
    member.member = true;
    return member;
  }
  platform::PrivilegeStep enableShutdownPrivilege() override {
    return platform::PrivilegeStep::Enabled;
  }

 protected:
  bool performRestart() override { return false; }

 private:
  platform::OsFamily family_;
};

class NoPower final : public platform::PowerSource {
 public:
  std::optional<platform::PowerStatus> query() const override { return std::nullopt; }
};

// A store with nothing in it that keeps nothing: no registry keys, no service manager. The
// engines install nothing on this machine (its port library and kernel driver are the
// system's own), so no host path is ever written.
class EmptyStore final : public platform::SystemStore {
 public:
  bool keyExists(std::string_view) const override { return false; }
  bool createKey(std::string_view) override { return false; }
  std::optional<platform::RegistryValue> readValue(std::string_view,
                                                   std::string_view) const override {
    return std::nullopt;
  }
  bool writeValue(std::string_view, std::string_view, const platform::RegistryValue&) override {
    return false;
  }
  bool deleteValue(std::string_view, std::string_view) override { return false; }
  bool serviceManagerAvailable() const override { return false; }
  std::optional<platform::ServiceEntry> findService(std::string_view) const override {
    return std::nullopt;
  }
  bool createService(const platform::ServiceEntry&) override { return false; }
  bool startService(std::string_view) override { return false; }
  bool stopService(std::string_view) override { return false; }
  std::string systemDirectory() const override { return "C:\\WINDOWS\\system32"; }
  std::string tempDirectory() const override { return "C:\\WINDOWS\\TEMP"; }
  std::filesystem::path hostPath(std::string_view) const override { return "/nonexistent"; }
};

// Device functions that are there and find nothing: no controllers to probe beyond the two
// legacy channels, no CD-ROM devices to take away.
class QuietDevices final : public platform::DeviceManager {
 public:
  bool available() const override { return true; }
  bool resourcesAvailable() const override { return true; }
  std::optional<std::vector<platform::DeviceProperties>> presentDevices() const override {
    return std::vector<platform::DeviceProperties>{};
  }
  std::optional<std::vector<platform::IoResource>> allocatedIo(std::string_view) const override {
    return std::vector<platform::IoResource>{};
  }
  std::optional<std::vector<std::string>> cdromDevices() const override {
    return std::vector<std::string>{};
  }
  bool removeDevice(std::string_view) override { return true; }
  bool reenumerate(std::string_view) override { return true; }
};

// One command's outcome, from a header byte:
//   bits 0-1  3: the transport call fails (the next byte is the system error), else it succeeds
//   bits 2-3  status: Good, Check Condition, Busy, or the next byte as it is
//   bit  4    sense data follow: a length byte (up to 32), then the bytes
//   bit  5    the bytes moved are the next word (claims beyond the request included), else all
//   bit  6    data-in: only the bytes moved come from the input, the rest of the buffer keeps
//             what it held (else the whole buffer comes from the input)
class FuzzDriveHandle final : public platform::DriveHandle {
 public:
  explicit FuzzDriveHandle(FuzzBytes& bytes) : bytes_(&bytes) {}

  platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
    platform::ScsiOutcome outcome;
    const std::uint8_t header = bytes_->byte();
    if ((header & 0x03) == 0x03) {
      outcome.osError = bytes_->byte();
      return outcome;
    }
    outcome.transportOk = true;
    switch ((header >> 2) & 0x03) {
      case 0:
        outcome.scsiStatus = platform::kStatusGood;
        break;
      case 1:
        outcome.scsiStatus = platform::kStatusCheckCondition;
        break;
      case 2:
        outcome.scsiStatus = platform::kStatusBusy;
        break;
      default:
        outcome.scsiStatus = bytes_->byte();
        break;
    }
    if ((header & 0x10) != 0) {
      std::vector<std::uint8_t> sense(bytes_->byte() % 33);
      bytes_->fill(sense);
      outcome.setSense(sense);
    }
    outcome.transferred =
        (header & 0x20) != 0 ? bytes_->word() : static_cast<std::uint32_t>(command.data.size());
    if (command.direction == platform::DataDirection::In) {
      const std::size_t filled =
          (header & 0x40) != 0 ? std::min<std::size_t>(outcome.transferred, command.data.size())
                               : command.data.size();
      bytes_->fill(command.data.first(filled));
    }
    return outcome;
  }

  std::optional<platform::AddressAnswer> queryAddress() override {
    const std::uint8_t answer = bytes_->byte();
    if ((answer & 0x80) != 0) return std::nullopt;
    platform::AddressAnswer address;
    address.valid = (answer & 0x40) == 0;
    address.address.portNumber = answer & 0x03;
    address.address.pathId = (answer >> 2) & 0x01;
    address.address.targetId = (answer >> 3) & 0x01;
    address.address.lun = (answer >> 4) & 0x01;
    return address;
  }

 private:
  FuzzBytes* bytes_;
};

// Three roots: "C:" a fixed disk, "D:" and "E:" CD/DVD drives. An open reads a byte: low four bits
// 0xF fail it as with a drive that another program holds, anything else opens. An address query
// reads a byte: bit 7 set, the system has no such query; bit 6 set, it answers with length 0;
// else port (bits 0-1), path (bit 2), target (bit 3) and LUN (bit 4).
class FuzzDrives final : public platform::OpticalDrives {
 public:
  explicit FuzzDrives(FuzzBytes& bytes) : bytes_(&bytes) {}
  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return std::vector<std::string>{"C:\\", "D:\\", "E:\\"};
  }
  platform::DriveType driveType(const std::string& root) const override {
    return root == "C:\\" ? platform::DriveType::Fixed : platform::DriveType::CdRom;
  }
  platform::OpenedDrive open(const std::string&) override {
    if ((bytes_->byte() & 0x0F) == 0x0F) return {nullptr, platform::kErrorAccessDenied};
    return {std::make_unique<FuzzDriveHandle>(*bytes_), 0};
  }

 private:
  FuzzBytes* bytes_;
};

// Task-file ports: every read is the next fuzz byte (a word, the next two); writes go nowhere.
class FuzzPorts final : public platform::PortIo {
 public:
  explicit FuzzPorts(FuzzBytes& bytes) : bytes_(&bytes) {}
  bool ready() const override { return true; }
  std::uint8_t inByte(std::uint16_t) override { return bytes_->byte(); }
  void outByte(std::uint16_t, std::uint8_t) override {}
  std::uint16_t inWord(std::uint16_t) override { return bytes_->word(); }
  void outWord(std::uint16_t, std::uint16_t) override {}

 private:
  FuzzBytes* bytes_;
};

// The system's own port facility: it loads and reaches the given ports.
class SystemPortLibrary final : public platform::PortLibrary {
 public:
  explicit SystemPortLibrary(platform::PortIo& ports) : ports_(&ports) {}
  bool needsInstalledFiles() const override { return false; }
  std::unique_ptr<platform::LoadedPortLibrary> load(std::string_view) override {
    return std::make_unique<Loaded>(*ports_);
  }

 private:
  class Loaded final : public platform::LoadedPortLibrary {
   public:
    explicit Loaded(platform::PortIo& ports) : ports_(&ports) {}
    bool hasExport(std::string_view) const override { return true; }
    std::int32_t lastState(std::span<char>) override { return 0; }
    platform::PortIo& ports() override { return *ports_; }

   private:
    platform::PortIo* ports_;
  };
  platform::PortIo* ports_;
};

// The kernel driver: it opens, and each request's verdict (bit 0 of a byte: 0 accepted), the
// count of output bytes it claims to have written (the next byte: 0xFF claims the whole
// buffer, anything else that many) and the output bytes come from the fuzz bytes.
class FuzzKernelDriver final : public platform::KernelDriverAccess {
 public:
  explicit FuzzKernelDriver(FuzzBytes& bytes) : bytes_(&bytes) {}
  bool needsInstalledFiles() const override { return false; }
  std::unique_ptr<platform::KernelDriverChannel> open(const std::string&, int&) override {
    return std::make_unique<Channel>(*bytes_);
  }

 private:
  class Channel final : public platform::KernelDriverChannel {
   public:
    explicit Channel(FuzzBytes& bytes) : bytes_(&bytes) {}
    bool request(std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t> out,
                 std::uint32_t& returned) override {
      const bool accepted = (bytes_->byte() & 1) == 0;
      const std::uint8_t claimed = bytes_->byte();
      returned = claimed == 0xFF ? std::uint32_t(out.size()) : claimed;
      bytes_->fill(out.first(std::min<std::size_t>(out.size(), returned)));
      return accepted;
    }

   private:
    FuzzBytes* bytes_;
  };
  FuzzBytes* bytes_;
};

// The machine around the drive: its clock, an NT or 9x system with nothing installed and no
// CD-ROM devices to take away, and the task-file ports and the kernel driver given to it. (The
// pass-through door is no part of it: the ATAPI engine takes its drives directly.)
class MachineAround final : public platform::Platform {
 public:
  MachineAround(platform::OsFamily family, platform::PortIo& ports,
                platform::KernelDriverAccess& kernelDriver)
      : facts_(family), ports_(&ports), portLibrary_(ports), kernelDriver_(&kernelDriver) {}

  platform::Clock& clock() override { return clock_; }
  platform::SystemFacts& systemFacts() override { return facts_; }
  platform::PowerSource& power() override { return power_; }
  platform::SystemStore& store() override { return store_; }
  platform::OpticalDrives& opticalDrives() override { return noDrives_; }
  platform::AspiLayer* aspi() override { return nullptr; }
  platform::PortIo& portIo() override { return *ports_; }
  platform::PortLibrary& portLibrary() override { return portLibrary_; }
  platform::DeviceManager& deviceManager() override { return devices_; }
  platform::KernelDriverAccess& kernelDriver() override { return *kernelDriver_; }

 private:
  PollingClock clock_;
  FixedFacts facts_;
  NoPower power_;
  EmptyStore store_;
  platform::NoOpticalDrives noDrives_;
  platform::PortIo* ports_;
  SystemPortLibrary portLibrary_;
  QuietDevices devices_;
  platform::KernelDriverAccess* kernelDriver_;
};

// An image to flash: `size` bytes of code-like content, the same for every input.
inline std::span<std::uint8_t> TestImage(std::size_t size) {
  static std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> bytes(1024 * 1024);
    std::uint32_t x = 0x2545F491u;
    for (std::uint8_t& b : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    return bytes;
  }();
  return std::span(image).first(std::min(size, image.size()));
}

}  // namespace zelkor::fuzzing

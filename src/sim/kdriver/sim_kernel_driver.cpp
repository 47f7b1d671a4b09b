/*
 * Plays the kernel driver's side of its request table for whichever OS family the machine runs.
 * open() checks the device name, the installed driver file (and, on NT, the service), and the
 * configured outcome before handing out a Channel, which passes every request to handle().
 * handle() finds the request for the code in the family's column, then answers it from port I/O,
 * the PCI space, the device manager or the door of the selected drive. Select has to come first:
 * until it names a slot, every drive request reports failure. Shared state (open count, selection,
 * removed CD-ROM devices) lives behind mutex_, and no lock is held while a door or another
 * component is called.
 */
#include "sim/kdriver/sim_kernel_driver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zelkor::sim {

namespace {

// The operations both drivers know between them; handle() switches on these and never on the raw
// codes.
enum class Request : std::uint8_t {
  PortRead,
  PortWrite,
  PciRead,
  PciWrite,
  StopCdrom,
  Select,
  ReadFlashByte,
  WritePage,
  ReadId,
  Erase,
  Reset,
  Prepare,
  Identify,
  SetTransferMode,
  WriteBytes,
  PollStatus,
  ReadBlock,
};

// One row of the table pairs a request's NT code with its 9x code.
struct RequestCode {
  std::uint32_t nt;  // 0: the NT driver has no such request
  std::uint32_t x9;  // 0: the 9x driver has none
  Request request;
};

// handle() searches this table linearly in the running family's column. Within each column every
// nonzero code appears once, so the first match is the only one.
constexpr RequestCode kCodes[] = {
    {0x95002400, 0, Request::PortRead},
    {0x95002404, 0, Request::PortWrite},
    {0, 0x1000, Request::PciRead},
    {0, 0x1001, Request::PciWrite},
    {0, 0x1003, Request::StopCdrom},
    {0x95002414, 0x1009, Request::Select},
    {0x9500241C, 0x100A, Request::ReadFlashByte},
    {0x95002424, 0x1006, Request::WritePage},
    {0x95002428, 0x100B, Request::ReadId},
    {0x9500242C, 0x100C, Request::Erase},
    {0x95002434, 0x100F, Request::Reset},
    {0x95002438, 0x100E, Request::Prepare},
    {0x9500243C, 0x1010, Request::Identify},
    {0x95002440, 0x1011, Request::SetTransferMode},
    {0x95002444, 0x1012, Request::WriteBytes},
    {0x95002448, 0x1013, Request::PollStatus},
    {0x9500245C, 0x1018, Request::ReadBlock},
};

// Record sizes.
constexpr std::size_t kPortRecord = 16, kPciRecord = 8, kSelectRecord = 16, kSmallRecord = 16,
                      kBlockRecord = 140, kStatusBlock = 520, kIdentifyRecord = 520,
                      kResultSize = 4;

// Reads four bytes as a little-endian value: bytes 01 02 03 04 give 0x04030201. The caller has
// already checked that the record reaches at + 3.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// Writes the bytes in the same order Le32 reads them, so Le32 gives back `value`.
void PutLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = std::uint8_t(value >> (8 * i));
}

// An in-and-out record: the host may hand the same buffer as both.
void CopyInPlace(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::size_t n) {
  // When both spans start at the same address, the bytes are already where they belong. Otherwise
  // memmove also copes with buffers that partly overlap. Callers check that n fits both spans.
  if (in.data() != out.data()) std::memmove(out.data(), in.data(), n);
}

// The four-iterator std::equal also compares the lengths, so "mtk" does not match "mtk.sys".
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The machine's disk does not care about letter case; the host folder standing for it may.
bool ExistsIgnoringCase(const std::filesystem::path& root, const std::filesystem::path& relative) {
  // Walks the path one component at a time. An exact name is tried first, and only when it is
  // missing is the folder scanned for a name that differs only in case; the first such entry wins.
  // A filesystem error counts as "not there", and the last component has to be a regular file.
  std::error_code error;
  std::filesystem::path at = root;
  for (const auto& part : relative) {
    std::filesystem::path next = at / part;
    if (!std::filesystem::exists(next, error)) {
      bool found = false;
      for (const auto& entry : std::filesystem::directory_iterator(at, error)) {
        if (SameName(entry.path().filename().string(), part.string())) {
          next = entry.path();
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    at = next;
  }
  return std::filesystem::is_regular_file(at, error);
}

}  // namespace

// Maps a base to its index in kKernelSlotBases and adds 1 for select byte 0xB0. For example, 0x170
// with 0xB0 gives 1 * 2 + 1 = 3. An unknown base, or any other select byte, gives no slot.
std::optional<std::uint8_t> KernelSlotOf(std::uint16_t base, std::uint8_t selectByte) {
  const auto it = std::find(kKernelSlotBases.begin(), kKernelSlotBases.end(), base);
  if (it == kKernelSlotBases.end() || (selectByte != 0xA0 && selectByte != 0xB0)) {
    return std::nullopt;
  }
  return std::uint8_t((it - kKernelSlotBases.begin()) * 2 + (selectByte == 0xB0 ? 1 : 0));
}

// Keeps a plain pointer to its driver, so the driver has to outlive every channel it hands out.
class SimKernelDriver::Channel final : public platform::KernelDriverChannel {
 public:
  explicit Channel(SimKernelDriver& driver) : driver_(&driver) {}
  bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
               std::uint32_t& returned) override {
    // Clearing the count first means a request that writes nothing, such as PciWrite or StopCdrom,
    // reports zero bytes.
    returned = 0;
    return driver_->handle(code, in, out, returned);
  }

 private:
  SimKernelDriver* driver_;
};

SimKernelDriver::SimKernelDriver(const MachineConfig& config, SimSystemStore& store,
                                 SimOpticalDrives& drives, SimDeviceManager& devices,
                                 SimPciSpace& pci, platform::PortIo& ports,
                                 const platform::Clock& clock)
    : family_(config.os.family),
      config_(config.kernelDriver),
      store_(&store),
      devices_(&devices),
      pci_(&pci),
      ports_(&ports) {
  // Only drives whose configuration names a kernel slot get a door. doors_.at() throws for a slot
  // of 8 or more, and a later drive with the same slot replaces the earlier door.
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SimulatedDrive& drive = drives.drive(i);
    if (auto slot = drive.config().kernel.slot) {
      doors_.at(*slot) = std::make_unique<KernelDriveDoor>(drive, clock);
    }
  }
}

SimKernelDriver::~SimKernelDriver() = default;

bool SimKernelDriver::installed() const {
  const bool nt = family_ == platform::OsFamily::WinNT;
  std::string path = store_->systemDirectory();
  // The separator is added only when it is missing. An empty system directory leaves just the file
  // name.
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += nt ? "DRIVERS\\MTK.SYS" : "MTKVXD.VXD";
  const std::filesystem::path host = store_->hostPath(path);
  // The host path is made relative to the sandbox, so the case-insensitive walk starts at the
  // sandbox root.
  if (!ExistsIgnoringCase(store_->sandbox(), host.lexically_relative(store_->sandbox()))) {
    return false;
  }
  // The NT driver runs as a kernel service; the 9x one is loaded by its open.
  return !nt || store_->findService("MTK").has_value();
}

std::unique_ptr<platform::KernelDriverChannel> SimKernelDriver::open(const std::string& deviceName,
                                                                     int& osError) {
  // The system's "file not found" and "access denied" error numbers.
  constexpr int kFileNotFound = 2, kAccessDenied = 5;
  const bool nt = family_ == platform::OsFamily::WinNT;
  // A wrong name, an absent driver and the NotFound setting all give error 2, and all are checked
  // before AccessDenied. So error 5 only ever comes for the right name on an installed driver.
  if (!SameName(deviceName, nt ? "\\\\.\\MtkSys" : "\\\\.\\mtkvxd.vxd") || !installed() ||
      config_.open == KernelDriverOpen::NotFound) {
    osError = kFileNotFound;
    return nullptr;
  }
  if (config_.open == KernelDriverOpen::AccessDenied) {
    osError = kAccessDenied;
    return nullptr;
  }
  // Only successful opens are counted.
  std::lock_guard lock(mutex_);
  ++opens_;
  osError = 0;
  return std::make_unique<Channel>(*this);
}

int SimKernelDriver::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

std::optional<SimKernelDriver::Selection> SimKernelDriver::lastSelection() const {
  std::lock_guard lock(mutex_);
  return selection_;
}

bool SimKernelDriver::handle(std::uint32_t code, std::span<const std::uint8_t> in,
                             std::span<std::uint8_t> out, std::uint32_t& returned) {
  const bool nt = family_ == platform::OsFamily::WinNT;
  const auto entry = std::find_if(std::begin(kCodes), std::end(kCodes), [&](const RequestCode& c) {
    // Because of the nonzero check, a zero code can never match a table entry.
    return code != 0 && (nt ? c.nt : c.x9) == code;
  });
  // An unknown code, or one from the other family, fails the request and writes nothing.
  if (entry == std::end(kCodes)) return false;

  // The door is looked up once per request under the lock and then used without it. It stays null
  // when nothing is selected, when the selection named no slot, or when the slot has no drive.
  KernelDriveDoor* door = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (selectedSlot_) door = doors_[*selectedSlot_].get();
  }
  // The outcome byte of the requests that answer with a 4-byte result.
  auto result = [&](bool success) {
    if (out.size() < kResultSize) return false;
    std::fill_n(out.begin(), kResultSize, std::uint8_t{0});
    out[0] = success ? 1 : 0;
    returned = kResultSize;
    return true;
  };

  switch (entry->request) {
    case Request::PortRead: {
      // The record holds the port at byte 0 and the width at byte 8: 1 is a byte, 2 a word, 3 two
      // words.
      if (in.size() < kPortRecord || out.size() < 4) return false;
      const auto port = std::uint16_t(Le32(in, 0));
      const std::uint32_t width = Le32(in, 8);
      if (width < 1 || width > 3) return false;
      std::uint32_t value = 0;
      // The configuration ports always go to the PCI space, whatever the width.
      if (port == 0xCF8 || port == 0xCFC) {
        value = pci_->readPort(port);
      } else if (width == 1) {
        value = ports_->inByte(port);
      } else {
        value = ports_->inWord(port);
        // Width 3 reads the low word at the port and the high word at port + 2. At 0x1F0, the
        // words at 0x1F0 and 0x1F2 combine into one value.
        if (width == 3) value |= std::uint32_t(ports_->inWord(std::uint16_t(port + 2))) << 16;
      }
      // Masking makes a byte or word read report only as many bits as it asked for.
      if (width == 1) value &= 0xFF;
      if (width == 2) value &= 0xFFFF;
      PutLe32(out, 0, value);
      returned = 4;
      return true;
    }
    case Request::PortWrite: {
      if (in.size() < kPortRecord) return false;
      const auto port = std::uint16_t(Le32(in, 0));
      // The value sits at byte 4. For width 3 its high half goes to port + 2.
      const std::uint32_t value = Le32(in, 4);
      const std::uint32_t width = Le32(in, 8);
      if (width < 1 || width > 3) return false;
      if (port == 0xCF8 || port == 0xCFC) {
        pci_->writePort(port, value);
      } else if (width == 1) {
        ports_->outByte(port, std::uint8_t(value));
      } else {
        ports_->outWord(port, std::uint16_t(value));
        if (width == 3) ports_->outWord(std::uint16_t(port + 2), std::uint16_t(value >> 16));
      }
      // The outcome is written only when the output has room for it. The request succeeds either
      // way.
      if (out.size() >= kResultSize) result(true);
      return true;
    }
    case Request::PciRead: {
      // The driver answers in the record's second field. The host's record comes back through
      // the output (it cannot be written through the input here): the whole record when there is
      // room for it, else the value alone.
      if (in.size() < kPciRecord || out.size() < 4) return false;
      const std::uint32_t address = Le32(in, 0);
      const std::uint32_t value = pci_->read(address);
      if (out.size() >= kPciRecord) {
        PutLe32(out, 0, address);
        PutLe32(out, 4, value);
        returned = kPciRecord;
      } else {
        PutLe32(out, 0, value);
        returned = 4;
      }
      return true;
    }
    case Request::PciWrite:
      if (in.size() < kPciRecord) return false;
      // The record is the configuration address at byte 0 and the value at byte 4. Nothing is
      // written back, so the returned count stays 0.
      pci_->write(Le32(in, 0), Le32(in, 4));
      return true;
    case Request::StopCdrom: {
      std::vector<std::string> stopped;
      // No CD-ROM list counts as an empty list. Only the devices the device manager actually
      // removed are recorded, so a device whose removal fails is never restored later.
      for (const std::string& id : devices_->cdromDevices().value_or(std::vector<std::string>{})) {
        if (devices_->removeDevice(id)) stopped.push_back(id);
      }
      std::lock_guard lock(mutex_);
      stoppedCdroms_.insert(stoppedCdroms_.end(), stopped.begin(), stopped.end());
      return true;
    }
    case Request::Select: {
      if (in.size() < kSelectRecord) return false;
      // The record holds, in order: base, select byte, access flag and partner flag, four bytes
      // each.
      const Selection selection{std::uint16_t(Le32(in, 0)), std::uint8_t(Le32(in, 4)), Le32(in, 8),
                                Le32(in, 12)};
      const auto slot = KernelSlotOf(selection.base, selection.selectByte);
      {
        std::lock_guard lock(mutex_);
        // The selection is stored even when it names no slot, so lastSelection() shows the
        // attempt. In that case the cleared slot leaves every drive request without a door.
        selection_ = selection;
        selectedSlot_ = slot;
        // An empty slot finishes at once (nothing answers); a drive finishes unless it is the
        // fault of a slot that never does.
        selectionDone_ = slot && (!doors_[*slot] || doors_[*slot]->completes());
      }
      // The outcome is true for any known slot, empty or not.
      return result(slot.has_value());
    }
    case Request::PollStatus: {
      // The 520-byte block is passed through unchanged, apart from three things. The drive's
      // identification text goes in from byte 8, the done flag goes at 512, and byte 516 holds 2
      // when a drive answered and 0 otherwise.
      if (in.size() < kStatusBlock || out.size() < kStatusBlock) return false;
      CopyInPlace(in, out, kStatusBlock);
      bool done = false;
      {
        std::lock_guard lock(mutex_);
        done = selectionDone_;
      }
      const bool answered = done && door;
      if (answered) {
        const auto text = door->identification();
        std::copy(text.begin(), text.end(), out.begin() + 8);
      }
      PutLe32(out, 512, done ? 1 : 0);
      PutLe32(out, 516, answered ? 2 : 0);
      returned = kStatusBlock;
      return true;
    }
    case Request::Identify: {
      // The identify data overwrites the start of the 520-byte record, and byte 512 holds 1 only
      // when a door returned data.
      if (in.size() < kIdentifyRecord || out.size() < kIdentifyRecord) return false;
      CopyInPlace(in, out, kIdentifyRecord);
      const auto data = door ? door->identify() : std::nullopt;
      if (data) std::copy(data->begin(), data->end(), out.begin());
      out[512] = data ? 1 : 0;
      returned = kIdentifyRecord;
      return true;
    }
    case Request::SetTransferMode: {
      if (in.size() < kIdentifyRecord) return false;
      // The record's first byte must be 3, and the mode to set is its second byte.
      const bool ok = door && in[0] == 3 && door->setTransferMode(in[1]);
      return result(ok);
    }
    case Request::Reset: {
      const bool ok = door && door->reset();
      if (ok) {
        // The restarted drive is found again, and with it the CD-ROM devices taken away.
        std::vector<std::string> stopped;
        {
          std::lock_guard lock(mutex_);
          // Swapping empties the list under the lock, so a second reset restores nothing twice.
          // The restoring itself happens after the lock is released.
          stopped.swap(stoppedCdroms_);
        }
        for (const std::string& id : stopped) devices_->restoreDevice(id);
      }
      return result(ok);
    }
    case Request::Prepare:
      return result(door && door->prepare());
    case Request::Erase:
      return result(door && door->erase());
    case Request::ReadId: {
      if (in.size() < kSmallRecord || out.size() < kSmallRecord) return false;
      CopyInPlace(in, out, kSmallRecord);
      // Byte 8 of the record, read as true or false, is passed to the door. On success the two ID
      // words land at bytes 0 and 4, and byte 12 holds the outcome.
      const auto id = door ? door->readId(Le32(in, 8) != 0) : std::nullopt;
      if (id) {
        PutLe32(out, 0, (*id)[0]);
        PutLe32(out, 4, (*id)[1]);
      }
      out[12] = id ? 1 : 0;
      returned = kSmallRecord;
      return true;
    }
    case Request::ReadFlashByte: {
      if (in.size() < kSmallRecord || out.size() < kSmallRecord) return false;
      CopyInPlace(in, out, kSmallRecord);
      // The flash address sits at byte 0, and the byte that was read lands at byte 4.
      const auto value = door ? door->readByte(Le32(in, 0)) : std::nullopt;
      if (value) out[4] = *value;
      out[12] = value ? 1 : 0;
      returned = kSmallRecord;
      return true;
    }
    case Request::WritePage:
    case Request::WriteBytes: {
      // Both requests share one 140-byte record: the address at byte 0, then 128 data bytes at
      // bytes 8 to 135.
      if (in.size() < kBlockRecord) return false;
      const std::uint32_t address = Le32(in, 0);
      const auto data = in.subspan<8, 128>();
      const bool ok =
          door && (entry->request == Request::WritePage ? door->writePage(address, data)
                                                        : door->writeBytes(address, data));
      return result(ok);
    }
    case Request::ReadBlock: {
      // A real driver writes the 256 bytes through the host pointer at byte 136 of the record.
      // That pointer belongs to another process's address space as far as this driver is
      // concerned, so it is never followed here: the bytes go to the request's output instead,
      // where the host hands its 256-byte block buffer, and the request's own outcome tells
      // whether they came.
      if (in.size() < kBlockRecord || out.size() < 256) return false;
      // With no door, or a failed read, the request itself fails. That return value is the only
      // outcome this request gives.
      if (!door || !door->readBlock(Le32(in, 0), out.first<256>())) return false;
      returned = 256;
      return true;
    }
  }
  // Reached only for a Request value that has no case above.
  return false;
}

}  // namespace zelkor::sim

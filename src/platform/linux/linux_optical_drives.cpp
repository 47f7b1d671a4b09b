/*
 * Lists the sr block devices under sysfs class/block, reads their SCSI type, and derives two
 * addresses for each: the kernel's host:channel:target:lun from the device link, and the program's
 * address, in which the host is replaced by its rank. open() opens /dev/srN and wraps the
 * descriptor in SgDriveHandle. SgDriveHandle passes each command to the SG_IO ioctl. It answers
 * address queries from the address computed at open, or from the driver's own query when sysfs
 * gave none.
 */
#include "platform/linux/linux_optical_drives.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <set>
#include <system_error>

namespace zelkor::platform {

namespace {

constexpr unsigned char kDidTimeOut = 0x03;      // host status: the command timed out
constexpr unsigned short kDriverTimeout = 0x06;  // driver status: the same, seen by the driver
constexpr int kScsiIoctlGetIdLun = 0x5382;

// "sr12" -> 12; not an sr device -> none.
std::optional<unsigned> SrNumber(std::string_view name) {
  // The name needs "sr" plus at least one more character, and from_chars with the end check must
  // consume every remaining character: "sr0" gives 0, while "sr", "sr-1" and "sr1a" give none.
  if (name.size() < 3 || name.substr(0, 2) != "sr") return std::nullopt;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(name.data() + 2, name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return number;
}

std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

class SgDriveHandle final : public DriveHandle {
 public:
  SgDriveHandle(int fd, std::optional<ScsiAddress> address) : fd_(fd), address_(address) {}
  ~SgDriveHandle() override { ::close(fd_); }
  SgDriveHandle(const SgDriveHandle&) = delete;
  SgDriveHandle& operator=(const SgDriveHandle&) = delete;

  ScsiOutcome execute(const ScsiCommand& command) override {
    std::array<std::uint8_t, 32> sense{};
    std::array<std::uint8_t, 16> cdb = command.cdb;
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = command.cdbLength;
    io.cmdp = cdb.data();
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.sbp = sense.data();
    io.dxfer_direction = SG_DXFER_NONE;
    // A direction is set only when there is a buffer, and a command marked None keeps
    // SG_DXFER_NONE even with data; in that case no buffer or length is passed to the kernel.
    if (!command.data.empty()) {
      io.dxfer_direction =
          command.direction == DataDirection::Out ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
      if (command.direction == DataDirection::None) io.dxfer_direction = SG_DXFER_NONE;
    }
    if (io.dxfer_direction != SG_DXFER_NONE) {
      io.dxfer_len = static_cast<unsigned>(command.data.size());
      io.dxferp = command.data.data();
    }
    // Seconds become milliseconds in 64 bits so large values cannot wrap, then the result is
    // capped at UINT_MAX; for example, 5 s gives 5000 ms.
    const std::uint64_t milliseconds = std::uint64_t(command.timeoutSeconds) * 1000;
    io.timeout = static_cast<unsigned>(std::min<std::uint64_t>(milliseconds, UINT_MAX));

    ScsiOutcome outcome;
    if (::ioctl(fd_, SG_IO, &io) < 0) {
      outcome.osError = errno;
      return outcome;
    }
    // The adapter or the driver gave the command up: no device status to judge.
    if (io.host_status != 0 || (io.driver_status & 0x0F) == kDriverTimeout) {
      // Only the low four bits of driver_status are compared. A timeout seen by the host or the
      // driver becomes ETIMEDOUT, and any other host error becomes EIO.
      outcome.osError = io.host_status == kDidTimeOut || (io.driver_status & 0x0F) == kDriverTimeout
                            ? ETIMEDOUT
                            : EIO;
      return outcome;
    }
    outcome.transportOk = true;
    outcome.scsiStatus = io.status;
    outcome.setSense(std::span(sense).first(std::min<std::size_t>(io.sb_len_wr, sense.size())));
    // resid is clamped into 0..dxfer_len: 2048 bytes asked with resid 48 gives 2000 transferred,
    // and a negative resid counts as 0.
    const int resid = std::clamp(io.resid, 0, static_cast<int>(io.dxfer_len));
    outcome.transferred = io.dxfer_len - static_cast<unsigned>(resid);
    return outcome;
  }

  std::optional<AddressAnswer> queryAddress() override {
    if (address_) return AddressAnswer{true, *address_};
    // Without sysfs, the SCSI driver's own query.
    struct {
      int devId;
      int hostUniqueId;
    } idlun{};
    if (::ioctl(fd_, kScsiIoctlGetIdLun, &idlun) < 0) return std::nullopt;
    ScsiAddress address;
    // devId is read one byte at a time, lowest first: target, lun, then path id and port number.
    address.targetId = static_cast<std::uint8_t>(idlun.devId & 0xFF);
    address.lun = static_cast<std::uint8_t>((idlun.devId >> 8) & 0xFF);
    address.pathId = static_cast<std::uint8_t>((idlun.devId >> 16) & 0xFF);
    address.portNumber = static_cast<std::uint8_t>((idlun.devId >> 24) & 0xFF);
    return AddressAnswer{true, address};
  }

 private:
  int fd_;
  std::optional<ScsiAddress> address_;
};

}  // namespace

// EACCES and EPERM both mean the device may not be opened, so both map to the program's
// access-denied code; any other errno passes through unchanged.
int OpenErrorCode(int error) {
  return error == EACCES || error == EPERM ? kErrorAccessDenied : error;
}

// The text must hold exactly four unsigned fields joined by single colons, with nothing around
// them: "2:0:0:0" parses, while "2:0:0" and "2:0:0:0x" give none.
std::optional<SystemAddress> ParseSysfsAddress(std::string_view text) {
  SystemAddress address;
  unsigned* fields[] = {&address.host, &address.channel, &address.target, &address.lun};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [next, error] = std::from_chars(at, end, *fields[i]);
    if (error != std::errc()) return std::nullopt;
    at = next;
    if (i < 3) {
      if (at == end || *at != ':') return std::nullopt;
      ++at;
    }
  }
  if (at != end) return std::nullopt;
  return address;
}

LinuxOpticalDrives::LinuxOpticalDrives(std::filesystem::path sysfs, std::filesystem::path dev)
    : sysfs_(std::move(sysfs)), dev_(std::move(dev)) {}

std::optional<std::vector<std::string>> LinuxOpticalDrives::logicalDriveRoots() const {
  std::error_code error;
  std::vector<std::pair<unsigned, std::string>> found;
  // If the folder cannot be opened, error is set and no entries come; that case is answered with
  // none, which is distinct from an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(sysfs_ / "class" / "block", error)) {
    const std::string name = entry.path().filename().string();
    if (const auto number = SrNumber(name)) found.emplace_back(*number, name);
  }
  if (error) return std::nullopt;
  // The pairs sort by number before name, so sr2 comes before sr10.
  std::sort(found.begin(), found.end());
  std::vector<std::string> roots;
  for (auto& [number, name] : found) roots.push_back(std::move(name));
  return roots;
}

DriveType LinuxOpticalDrives::driveType(const std::string& root) const {
  if (!SrNumber(root)) return DriveType::NoRoot;
  const auto device = sysfs_ / "class" / "block" / root / "device";
  std::error_code error;
  if (!std::filesystem::exists(device, error)) return DriveType::NoRoot;
  // The SCSI peripheral type: 5 for CD/DVD devices. sr only binds those, so a missing
  // file still means a CD/DVD drive.
  const std::string type = ReadLine(device / "type");
  // A missing or unreadable type file reads as empty and still counts as CD/DVD; only a present,
  // different value makes the type Unknown.
  if (!type.empty() && type != "5") return DriveType::Unknown;
  return DriveType::CdRom;
}

std::optional<SystemAddress> LinuxOpticalDrives::systemAddress(const std::string& root) const {
  std::error_code error;
  const auto target =
      std::filesystem::canonical(sysfs_ / "class" / "block" / root / "device", error);
  if (error) return std::nullopt;
  return ParseSysfsAddress(target.filename().string());
}

std::optional<ScsiAddress> LinuxOpticalDrives::programAddress(const std::string& root) const {
  const auto own = systemAddress(root);
  if (!own) return std::nullopt;
  // The set holds the sorted hosts of every drive whose address could be read. The drive's own
  // host is added as well, so find always succeeds, even when listing fails.
  std::set<unsigned> hosts;
  if (const auto roots = logicalDriveRoots()) {
    for (const std::string& other : *roots) {
      if (const auto address = systemAddress(other)) hosts.insert(address->host);
    }
  }
  hosts.insert(own->host);
  ScsiAddress address;
  // The port number is the drive's rank among the hosts: if drives sit on hosts 3 and 7, a drive
  // on host 7 gets port 1.
  address.portNumber =
      static_cast<std::uint8_t>(std::distance(hosts.begin(), hosts.find(own->host)));
  address.pathId = static_cast<std::uint8_t>(std::min(own->channel, 255u));
  address.targetId = static_cast<std::uint8_t>(std::min(own->target, 255u));
  address.lun = static_cast<std::uint8_t>(std::min(own->lun, 255u));
  return address;
}

OpenedDrive LinuxOpticalDrives::open(const std::string& root) {
  if (!SrNumber(root)) return {nullptr, kErrorFileNotFound};
  // Non-blocking, so that a drive without a disc opens at all.
  const int fd = ::open((dev_ / root).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, OpenErrorCode(errno)};
  // The program address is computed once, here; if it is none, queryAddress falls back to asking
  // the driver.
  return {std::make_unique<SgDriveHandle>(fd, programAddress(root)), 0};
}

}  // namespace zelkor::platform

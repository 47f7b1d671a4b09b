/*
 * Loads a machine description file into a MachineConfig. LoadMachineFile opens a
 * MachineFileParser, takes its root TableReader and hands each known table to a Read function,
 * which copies only the keys present into the matching part of the config and leaves defaults for
 * the rest. Every reader checks ranges and word choices through TableReader, reports mistakes with
 * fail or failTable, and calls finish once its keys are read. The order matters: [ports] is read
 * before the [[drive]] tables so a drive can check its IDE channel, and [aspi] after them so its
 * devices can name drives. Drives also read firmware files from disk through the system's own
 * calls and are checked against the drives already loaded for repeated ids, roots, slots and
 * device nodes.
 */
#include "sim/machine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>

#include "sim/drive/drive_faults.h"
#include "sim/drive/flash_storage.h"
#include "sim/flash/spi_flash_chip.h"
#include "sim/kdriver/parallel_flash_chip.h"
#include "sim/kdriver/sim_kernel_driver.h"
#include "sim/sim_device_manager.h"

namespace zelkor::sim {

namespace {

// The firmware file's status and contents, through the system's own calls: std::filesystem
// would follow a named pipe into a blocking open.
#ifdef _WIN32
using FileInfo = struct _stat64;
int StatPath(const std::filesystem::path& file, FileInfo& info) {
  return ::_wstat64(file.c_str(), &info);
}
int StatOpened(int fd, FileInfo& info) {
  return ::_fstat64(fd, &info);
}
// On Windows the path's wide string is opened in binary mode, so no text translation changes the
// firmware bytes.
int OpenForReading(const std::filesystem::path& file) {
  return ::_wopen(file.c_str(), O_RDONLY | O_BINARY);
}
#else
using FileInfo = struct stat;
// The POSIX variants take the path's narrow string.
int StatPath(const std::filesystem::path& file, FileInfo& info) {
  return ::stat(file.c_str(), &info);
}
int StatOpened(int fd, FileInfo& info) {
  return ::fstat(fd, &info);
}
// Non-blocking: a named pipe given as a firmware file must not hang the machine's start.
int OpenForReading(const std::filesystem::path& file) {
  return ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
#endif

using platform::PowerStatus;

void ReadMachine(TableReader& table, MachineConfig& config) {
  if (auto name = table.string("name")) config.name = *name;
  // The scale is only accepted between 0.001 and 1,000,000, so it can never be zero or negative.
  if (auto scale = table.number("clock_scale", 0.001, 1'000'000.0)) config.clock.scale = *scale;
  if (auto counter = table.boolean("performance_counter")) {
    config.clock.performanceCounter = *counter;
  }
  // ReadMachine runs before any [[drive]] table, and ReadDrive uses keepFlash to give each drive
  // its own flash file beside the machine file.
  if (auto keep = table.boolean("keep_flash")) config.keepFlash = *keep;
  table.finish();
}

void ReadOs(TableReader& table, OsConfig& os) {
  // The map gives each accepted word its OsFamily; an absent key leaves the default family.
  if (auto family = table.choice<platform::OsFamily>(
          "family", {{"nt", platform::OsFamily::WinNT}, {"9x", platform::OsFamily::Win9x}})) {
    os.family = *family;
  }
  if (auto wow64 = table.boolean("wow64")) os.wow64 = *wow64;
  if (auto query = table.boolean("wow64_query")) os.wow64Query = *query;
  table.finish();
}

void ReadUser(TableReader& table, UserConfig& user) {
  // Every key is optional; an absent one leaves the UserConfig default in place.
  if (auto v = table.boolean("administrator")) user.administrator = *v;
  if (auto v = table.boolean("membership_functions")) user.membershipFunctions = *v;
  if (auto v = table.boolean("membership_query")) user.membershipQuery = *v;
  if (auto v = table.boolean("token_access")) user.tokenAccess = *v;
  if (auto v = table.boolean("shutdown_privilege")) user.shutdownPrivilege = *v;
  table.finish();
}

void ReadRestart(TableReader& table, RestartConfig& restart) {
  if (auto v = table.boolean("accept")) restart.accept = *v;
  table.finish();
}

void ReadInhibitor(TableReader& table, InhibitorConfig& inhibitor) {
  if (auto v = table.boolean("available")) inhibitor.available = *v;
  table.finish();
}

void ReadPower(TableReader& table, PowerConfig& power) {
  if (auto v = table.boolean("query")) power.queryWorks = *v;
  // The words map to PowerStatus constants stored as bytes in the status record, and battery does
  // the same below.
  if (auto ac = table.choice<std::uint8_t>("ac", {{"online", PowerStatus::kAcOnline},
                                                  {"offline", PowerStatus::kAcOffline},
                                                  {"unknown", PowerStatus::kAcUnknown}})) {
    power.status.acLineStatus = *ac;
  }
  if (auto battery =
          table.choice<std::uint8_t>("battery", {{"high", PowerStatus::kBatteryHigh},
                                                 {"low", PowerStatus::kBatteryLow},
                                                 {"critical", PowerStatus::kBatteryCritical},
                                                 {"charging", PowerStatus::kBatteryCharging},
                                                 {"none", PowerStatus::kNoBattery},
                                                 {"unknown", PowerStatus::kBatteryUnknown}})) {
    power.status.batteryFlag = *battery;
  }
  // The range 0 to 100 keeps the value inside a byte, so the narrowing cast cannot lose bits.
  if (auto percent = table.integer("percent", 0, 100)) {
    power.status.batteryLifePercent = static_cast<std::uint8_t>(*percent);
  }
  table.finish();
}

void ReadRegistryEntry(TableReader& table, StoreConfig& store) {
  RegistryEntry entry;
  auto key = table.string("key");
  auto name = table.string("name");
  // The dereferences below rely on failTable ending the load and not returning when a required key
  // is missing.
  if (!key) table.failTable("needs a \"key\"");
  if (!name) table.failTable("needs a \"name\"");
  entry.key = *key;
  entry.name = *name;
  auto text = table.string("text");
  auto number = table.integer("number", 0, 0xFFFFFFFF);
  // Equal presence means both or neither were given, and both are rejected. For example, text
  // alone gives true against false and is accepted, while text and number together give true
  // against true and fail.
  if (text.has_value() == number.has_value()) {
    table.failTable("needs exactly one of \"text\" and \"number\"");
  }
  if (text) {
    entry.value = *text;
  } else {
    // The range check above keeps the number within 32 bits, so this cast keeps its full value.
    entry.value = static_cast<std::uint32_t>(*number);
  }
  table.finish();
  // The entry joins the store only after finish, once its whole table has been checked.
  store.registry.push_back(std::move(entry));
}

void ReadService(TableReader& table, StoreConfig& store) {
  platform::ServiceEntry service;
  auto name = table.string("name");
  if (!name) table.failTable("needs a \"name\"");
  service.name = *name;
  if (auto v = table.string("display_name")) service.displayName = *v;
  if (auto v = table.string("binary_path")) service.binaryPath = *v;
  // running true gives Running and false gives Stopped; without the key the service keeps its
  // default state.
  if (auto v = table.boolean("running")) {
    service.state = *v ? platform::ServiceState::Running : platform::ServiceState::Stopped;
  }
  table.finish();
  store.services.push_back(std::move(service));
}

void ReadStoreFile(TableReader& table, StoreConfig& store) {
  StoreFile file;
  auto path = table.string("path");
  if (!path) table.failTable("needs a \"path\"");
  file.path = *path;
  // The size is optional and limited to 32 bits.
  if (auto v = table.integer("size", 0, 0xFFFFFFFF)) file.size = std::uint32_t(*v);
  table.finish();
  store.files.push_back(std::move(file));
}

void ReadStore(TableReader& table, StoreConfig& store) {
  if (auto v = table.string("system_directory")) store.systemDirectory = *v;
  if (auto v = table.string("temp_directory")) store.tempDirectory = *v;
  if (auto v = table.string("sandbox")) {
    std::filesystem::path sandbox(*v);
    // A relative sandbox lies beside the machine file, so the file can be moved with it.
    if (sandbox.is_relative()) sandbox = table.file().parent_path() / sandbox;
    store.sandbox = sandbox;
  }
  if (auto v = table.boolean("service_manager")) store.serviceManager = *v;
  // The nested [[registry]], [[service]] and [[file]] tables are each appended to the store in the
  // order they appear.
  for (TableReader& entry : table.tables("registry")) ReadRegistryEntry(entry, store);
  for (TableReader& service : table.tables("service")) ReadService(service, store);
  for (TableReader& file : table.tables("file")) ReadStoreFile(file, store);
  table.finish();
}

// ---- Drives ----

std::string BoundedText(TableReader& table, std::string_view key, std::size_t width) {
  // Callers have already seen the key. When it is absent this returns an empty string; when it is
  // too long it fails. For example, vendor "ABCDEFGHI" has 9 characters against a width of 8 and
  // is rejected.
  auto text = table.string(key);
  if (!text) return {};
  if (text->size() > width)
    table.fail(key, "must be at most " + std::to_string(width) + " characters");
  return *text;
}

std::array<std::uint8_t, 4> ParseFlashId(TableReader& table, const std::string& text) {
  // Four hexadecimal bytes separated by blanks, e.g. "EF 14 00 0D".
  std::istringstream in(text);
  std::array<std::uint8_t, 4> id{};
  std::string part;
  // n counts accepted bytes. A bad token or a fifth token sets n to 5, so the n != 4 test below
  // fails. For example, "EF 14 00" stops at 3 and fails, and "EF 14 00 0D 01" reaches the fifth
  // token with n == 4 and fails.
  std::size_t n = 0;
  while (in >> part) {
    if (n == 4 || part.size() != 2 || !std::isxdigit(static_cast<unsigned char>(part[0])) ||
        !std::isxdigit(static_cast<unsigned char>(part[1]))) {
      n = 5;
      break;
    }
    // Both characters were just checked as hexadecimal digits, so stoul cannot throw and the
    // result is at most 0xFF.
    id[n++] = static_cast<std::uint8_t>(std::stoul(part, nullptr, 16));
  }
  if (n != 4) table.fail("flash_id", "must be four hexadecimal bytes, e.g. \"EF 14 00 0D\"");
  return id;
}

// The initial flash content of a drive, read here and not when the drive starts, so that a file
// that cannot be read is reported like every other mistake of the machine file. Only a regular
// file will do: a named pipe or a device could block the load or never end.
std::vector<std::uint8_t> ReadFirmware(TableReader& table, const std::filesystem::path& file,
                                       std::size_t flashSize) {
  // Every read failure is reported against the "firmware" key with the full path and a reason. The
  // checks that follow rely on fail not returning.
  auto cannotRead = [&](const std::string& why) {
    table.fail("firmware", "names a file that cannot be read: " + file.string() + " (" + why + ")");
  };
  FileInfo info{};
  // stat comes before open, so a pipe, device or directory is rejected without ever being opened.
  if (StatPath(file, info) != 0) cannotRead(std::strerror(errno));
  if (S_ISDIR(info.st_mode)) cannotRead("a directory");
  if (!S_ISREG(info.st_mode)) cannotRead("not a regular file");
  // A file that is already too large by its stat size fails here before any byte is read; the read
  // loop below checks the size again.
  if (std::uint64_t(info.st_size) > flashSize) {
    table.fail("firmware", "is larger than the drive's flash_size");
  }
  // The guard closes the descriptor on every way out of the function, failures included.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } const opened{OpenForReading(file)};
  const int fd = opened.fd;
  if (fd < 0) cannotRead(std::strerror(errno));
  // fstat checks the object that was actually opened, which may no longer be what the path named
  // when stat ran.
  if (StatOpened(fd, info) != 0 || !S_ISREG(info.st_mode)) cannotRead("not a regular file");
  // Read to the end, not to the size stat gave: the file may have changed, and some files
  // (those of /proc) give no size at all.
  std::vector<std::uint8_t> bytes(flashSize + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // The count is passed as unsigned, the type the Windows read call takes. It stays small
    // because flashSize is at most 16 MiB plus one.
    const auto n = ::read(fd, bytes.data() + filled, static_cast<unsigned>(bytes.size() - filled));
    // A read interrupted by a signal is retried rather than treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannotRead(std::strerror(errno));
    // Zero bytes means end of file, so the loop stops before the buffer is full.
    if (n == 0) break;
    filled += std::size_t(n);
  }
  if (filled > flashSize) table.fail("firmware", "is larger than the drive's flash_size");
  // The result holds exactly the bytes read and may be shorter than the flash.
  bytes.resize(filled);
  return bytes;
}

void ReadFault(TableReader& table, DriveConfig& drive) {
  FaultConfig fault;
  const auto kind = table.choice<FaultKind>("kind", {{"fail", FaultKind::FailCommand},
                                                     {"wrong_byte", FaultKind::WrongByte},
                                                     {"hang", FaultKind::Hang},
                                                     {"stop", FaultKind::StopAnswering},
                                                     {"host_error", FaultKind::HostError},
                                                     {"power_cut", FaultKind::PowerCut}});
  // The kind is required, and it decides which of the keys below are read at all.
  if (!kind) table.failTable("needs a \"kind\"");
  fault.kind = *kind;
  // The command name must be one of CommandKindNames. Only the FailCommand, HostError and Hang
  // kinds read it.
  auto command = [&] {
    if (auto name = table.string("command")) {
      const auto& names = CommandKindNames();
      if (std::find(names.begin(), names.end(), *name) == names.end()) {
        table.fail("command",
                   "is not a command kind (test_unit_ready, inquiry, write_buffer, "
                   "program, read_buffer, download_block, read_flash, ...)");
      }
      fault.command = *name;
    }
  };
  switch (fault.kind) {
    case FaultKind::FailCommand:
    case FaultKind::HostError:
      command();
      if (auto v = table.integer("times", 0, 1'000'000'000)) fault.times = int(*v);
      break;
    case FaultKind::WrongByte:
      if (auto v = table.choice<ReadSource>(
              "source", {{"buffer", ReadSource::Buffer}, {"flash", ReadSource::Flash}})) {
        fault.source = *v;
      }
      if (auto v = table.integer("position", 0, 0xFFFFFFFF)) fault.position = std::uint32_t(*v);
      // The mask starts at 1 because XOR with 0 would leave the byte unchanged.
      if (auto v = table.integer("xor", 1, 255)) fault.xorMask = std::uint8_t(*v);
      if (auto v = table.integer("times", 0, 1'000'000'000)) fault.times = int(*v);
      break;
    case FaultKind::Hang:
      command();
      if (auto v = table.number("seconds", 0.0, 1e9)) fault.seconds = *v;
      if (auto v = table.boolean("answers_late")) fault.answersLate = *v;
      if (auto v = table.integer("after", 1, 1'000'000'000)) fault.after = int(*v);
      if (auto v = table.integer("times", 0, 1'000'000'000)) fault.times = int(*v);
      break;
    case FaultKind::StopAnswering:
      if (auto v = table.integer("after", 0, 1'000'000'000)) fault.after = int(*v);
      break;
    case FaultKind::PowerCut: {
      const auto after = table.integer("after", 0, 1'000'000'000);
      const auto bytes = table.integer("after_bytes", 0, 0xFFFFFFFF);
      const bool erase = table.boolean("during_erase").value_or(false);
      // Exactly one trigger must be given, and during_erase false counts as not given. For
      // example, after = 3 together with during_erase = true sums to 2 and fails, and giving none
      // of them sums to 0 and fails.
      if (int(after.has_value()) + int(bytes.has_value()) + int(erase) != 1) {
        table.failTable("needs exactly one of \"after\", \"after_bytes\" and \"during_erase\"");
      }
      if (after) fault.after = int(*after);
      if (bytes) fault.afterBytes = std::uint64_t(*bytes);
      fault.duringErase = erase;
      // machine is optional for every trigger.
      if (auto v = table.boolean("machine")) fault.wholeMachine = *v;
      break;
    }
  }
  table.finish();
  drive.faults.push_back(std::move(fault));
}

// A chip's manufacturer and device ID: two hexadecimal bytes separated by a blank.
std::array<std::uint8_t, 2> ParseChipId(TableReader& table, std::string_view key,
                                        const std::string& text, std::string_view example) {
  std::istringstream in(text);
  std::array<std::uint8_t, 2> id{};
  // Here n is advanced by the loop after each accepted part, and a bad or third part sets it to 3.
  // For example, "EF" ends at 1, "EF 14" at 2 and passes, and "EF 14 00" hits n == 2 on its third
  // part and fails.
  std::size_t n = 0;
  for (std::string part; in >> part; ++n) {
    if (n == 2 || part.size() != 2 || !std::isxdigit(static_cast<unsigned char>(part[0])) ||
        !std::isxdigit(static_cast<unsigned char>(part[1]))) {
      n = 3;
      break;
    }
    id[n] = static_cast<std::uint8_t>(std::stoul(part, nullptr, 16));
  }
  if (n != 2) {
    table.fail(key, "must be two hexadecimal bytes, e.g. \"" + std::string(example) + "\"");
  }
  return id;
}

// The drive's flash mode behind the task file: window layout, flash chip and their faults.
void ReadFlashWindow(TableReader& table, DriveConfig& drive) {
  if (auto v = table.choice<FlashWindowMode>("flash_window", {{"a", FlashWindowMode::A},
                                                              {"b", FlashWindowMode::B},
                                                              {"none", FlashWindowMode::None}})) {
    drive.flashWindow = *v;
  }
  if (auto v = table.string("flash_chip")) {
    const std::array<std::uint8_t, 2> id = ParseChipId(table, "flash_chip", *v, "EF 14");
    // Only a chip found in the known table is size-checked, and its size must equal flash_size
    // exactly. An unknown id is accepted as given. ReadDrive reads flash_size before calling here.
    const SpiChipKind* known = FindSpiChipKind(id[0], id[1]);
    if (known && known->size != drive.flashSize) {
      table.fail("flash_chip", "is a chip of " + std::to_string(known->size) +
                                   " bytes, not of the drive's flash_size");
    }
    drive.flashChip = id;
  }
  if (auto v = table.integer("flash_bad_page", 0, 0xFFFFFFFF)) {
    // The value is compared with flashSize in bytes. For example, with flashSize 65536, 65535 is
    // accepted and 65536 is rejected.
    if (std::size_t(*v) >= drive.flashSize) table.fail("flash_bad_page", "lies past the flash");
    drive.flashBadPage = std::uint32_t(*v);
  }
}

// Where the drive sits on the IDE bus, and the task file's timing and faults.
void ReadIdePlace(TableReader& table, const PortsConfig& ports, DriveConfig& drive) {
  // The upper bound 0xFFF8 keeps the channel's eight ports, base through base + 7, inside the
  // 16-bit port space.
  const auto base = table.integer("ide_base", 0, 0xFFF8);
  const auto device = table.integer("ide_device", 0, 1);
  if (base) {
    // 0x1F0 and 0x170 count only when legacy channels are enabled; any other base must be the base
    // of a [[ports.controller]] read earlier.
    const bool legacy = ports.legacyChannels && (*base == 0x1F0 || *base == 0x170);
    const bool controller =
        std::any_of(ports.controllers.begin(), ports.controllers.end(),
                    [&](const IdeControllerConfig& c) { return c.base == *base; });
    if (!legacy && !controller) {
      table.fail("ide_base",
                 "is no IDE channel of this machine (0x1F0, 0x170 or the base of a "
                 "[[ports.controller]])");
    }
    // Without ide_device the drive takes device 0 on that channel.
    drive.ide = IdeSlot{std::uint16_t(*base), std::uint8_t(device.value_or(0))};
  } else if (device) {
    table.fail("ide_device", "needs an ide_base");
  }
  if (auto v = table.number("ide_command_time", 0.0, 1e6)) drive.ideCommandSeconds = *v;
  if (auto v = table.number("ide_reset_time", 0.0, 1e6)) drive.ideResetSeconds = *v;
  if (auto v = table.boolean("ide_stuck_busy")) drive.ideFaults.stuckBusy = *v;
  if (auto v = table.boolean("ide_inquiry_hangs")) drive.ideFaults.inquiryHangs = *v;
  // The flash window keys share the drive's table and are read after the IDE place.
  ReadFlashWindow(table, drive);
}

// The drive behind the kernel driver: its slot, DMA modes, parallel flash chip and faults.
void ReadKernelDoor(TableReader& table, DriveConfig& drive) {
  KernelDoorConfig& kernel = drive.kernel;
  std::optional<std::uint8_t> fromIde;
  // The slot implied by the IDE place is computed only when the drive has one, with the device
  // number choosing the value passed to KernelSlotOf.
  if (drive.ide) fromIde = KernelSlotOf(drive.ide->base, drive.ide->device ? 0xB0 : 0xA0);
  // An explicit slot must agree with the IDE place when there is one. Without kernel_slot, the
  // drive takes the slot from its IDE place, or none at all without one.
  if (auto v = table.integer("kernel_slot", 0, 7)) {
    if (fromIde && *fromIde != *v) {
      table.fail("kernel_slot", "is not the slot of the drive's ide_base and ide_device (" +
                                    std::to_string(*fromIde) + ")");
    }
    kernel.slot = std::uint8_t(*v);
  } else {
    kernel.slot = fromIde;
  }
  if (auto v = table.integer("ata_multiword_dma", 0, 0xFFFF)) kernel.word63 = std::uint16_t(*v);
  if (auto v = table.integer("ata_ultra_dma", 0, 0xFFFF)) kernel.word88 = std::uint16_t(*v);
  if (auto v = table.string("kernel_flash_chip")) {
    const auto id = ParseChipId(table, "kernel_flash_chip", *v, "BF D8");
    const ParallelChipRow* known = FindParallelChip(id[0], id[1]);
    // Unlike the SPI chip, a known parallel chip only has to fit inside flash_size; it does not
    // have to equal it.
    if (known && known->size > drive.flashSize) {
      table.fail("kernel_flash_chip", "is a chip of " + std::to_string(known->size) +
                                          " bytes, larger than the drive's flash_size");
    }
    kernel.chip = id;
  }
  if (auto v = table.boolean("kernel_id_on_retry")) kernel.idOnRetry = *v;
  if (auto v = table.boolean("kernel_select_never_completes")) kernel.neverCompletes = *v;
  // Each failure count accepts -1 to 1,000,000,000 and is left at its default when absent.
  const auto count = [&](std::string_view key, int& into) {
    if (auto v = table.integer(key, -1, 1'000'000'000)) into = int(*v);
  };
  count("kernel_reset_fails", kernel.resetFails);
  count("kernel_identify_fails", kernel.identifyFails);
  count("kernel_set_mode_fails", kernel.setModeFails);
  count("kernel_write_fails", kernel.writeFails);
  count("kernel_erase_fails", kernel.eraseFails);
  if (auto v = table.integer("kernel_bad_byte", 0, 0xFFFFFFFF)) {
    const ParallelChipRow* known =
        kernel.chip ? FindParallelChip((*kernel.chip)[0], (*kernel.chip)[1]) : nullptr;
    // The bound is the size of the named chip when the table knows it. Otherwise, including when
    // kernel_flash_chip names an unknown id, it is the size of the default parallel chip for this
    // flash_size.
    const std::uint32_t size = known ? known->size : DefaultParallelChip(drive.flashSize).size;
    if (*v >= size) table.fail("kernel_bad_byte", "lies past the kernel flash chip");
    kernel.badByte = std::uint32_t(*v);
  }
}

// The system names device nodes without regard to case.
bool SameDeviceNode(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "cd" and "CDX" differ. The unsigned
  // char casts keep toupper defined for bytes above 127.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

void ReadDrive(TableReader& table, MachineConfig& config) {
  DriveConfig drive;
  if (auto v = table.string("root")) drive.root = *v;
  // The id falls back to the root. When both are absent, or id is given as empty, the drive has no
  // id and is rejected.
  drive.id = table.string("id").value_or(drive.root);
  if (drive.id.empty()) table.failTable("needs a \"root\" or an \"id\"");
  if (auto v = table.choice<DriveOpen>("open", {{"ok", DriveOpen::Ok},
                                                {"denied", DriveOpen::AccessDenied},
                                                {"missing", DriveOpen::NotFound}})) {
    drive.open = *v;
  }
  if (auto v =
          table.choice<AddressQuery>("address_query", {{"answer", AddressQuery::Answer},
                                                       {"unsupported", AddressQuery::Unsupported},
                                                       {"empty", AddressQuery::Empty}})) {
    drive.addressQuery = *v;
  }
  if (auto v = table.integer("port", 0, 255)) drive.address.portNumber = std::uint8_t(*v);
  if (auto v = table.integer("path", 0, 255)) drive.address.pathId = std::uint8_t(*v);
  if (auto v = table.integer("target", 0, 255)) drive.address.targetId = std::uint8_t(*v);
  if (auto v = table.integer("lun", 0, 255)) drive.address.lun = std::uint8_t(*v);

  // The widths are fixed text lengths: vendor up to 8, product 16, revision 4, vendor_info 16 and
  // the suffix 3 characters.
  if (table.string("vendor")) drive.vendor = BoundedText(table, "vendor", 8);
  if (table.string("product")) drive.product = BoundedText(table, "product", 16);
  if (table.string("revision")) drive.revision = BoundedText(table, "revision", 4);
  if (table.string("vendor_info")) drive.vendorInfo = BoundedText(table, "vendor_info", 16);
  if (table.string("long_revision_suffix")) {
    drive.longRevisionSuffix = BoundedText(table, "long_revision_suffix", 3);
  }
  if (auto v = table.integer("inquiry_offset", 0, 0x7FFFFFFF))
    drive.inquiryOffset = std::uint32_t(*v);

  // flash_size runs from 64 KiB to 16 MiB in whole 64 KiB steps. For example, 100000 fails the
  // multiple test and 131072 passes. It is read before firmware, flash_chip and the bad-byte keys,
  // which all check against it.
  if (auto v = table.integer("flash_size", 65536, 16 * 1024 * 1024)) {
    if (*v % 65536 != 0) table.fail("flash_size", "must be a multiple of 65536");
    drive.flashSize = std::size_t(*v);
  }
  if (auto v = table.string("flash_id")) drive.flashId = ParseFlashId(table, *v);
  if (auto v =
          table.choice<FlashIdSource>("flash_id_source", {{"inquiry", FlashIdSource::Inquiry},
                                                          {"vendor", FlashIdSource::VendorCommand},
                                                          {"none", FlashIdSource::None}})) {
    drive.flashIdSource = *v;
  }
  if (auto v = table.choice<ExtendedInquiry>("extended_inquiry",
                                             {{"QUANDERO", ExtendedInquiry::Primary},
                                              {"EXTRAINQ", ExtendedInquiry::Alternate},
                                              {"none", ExtendedInquiry::None}})) {
    drive.extendedInquiry = *v;
  }
  if (auto v = table.integer("extended_version", 0, 0xFFFF))
    drive.extendedVersion = std::uint16_t(*v);
  if (auto v = table.boolean("banked")) drive.banked = *v;
  if (auto v = table.boolean("special_model")) drive.specialModel = *v;
  // A relative firmware path is taken from the machine file's folder. The file is read in full
  // now, bounded by the flash_size set above or the default.
  if (auto v = table.string("firmware")) {
    std::filesystem::path firmware(*v);
    if (firmware.is_relative()) firmware = table.file().parent_path() / firmware;
    drive.firmware = ReadFirmware(table, firmware, drive.flashSize);
  }
  // config.drives.size() is this drive's index before it is appended. For example, the second
  // [[drive]] of "lab.toml" keeps its flash in "lab-drive1.flash".
  if (config.keepFlash) {
    // Named by the machine file and the drive's place among its [[drive]] tables.
    const std::filesystem::path& machine = table.file();
    drive.flashFile = machine.parent_path() / (machine.stem().string() + "-drive" +
                                               std::to_string(config.drives.size()) + ".flash");
    std::error_code error;
    // A missing flash file sets error and is accepted; only an existing file whose size differs
    // from FlashStorage::FileSize stops the load.
    const auto size = std::filesystem::file_size(*drive.flashFile, error);
    if (!error && size != FlashStorage::FileSize(drive.flashSize)) {
      table.failTable("keeps its flash in " + drive.flashFile->string() + ", which holds " +
                      std::to_string(size) + " bytes, not the " +
                      std::to_string(FlashStorage::FileSize(drive.flashSize)) +
                      " of its flash_size and record (remove the file to start afresh)");
    }
  }
  // Each [[flash_map]] area is read in order; start and end are both optional.
  for (TableReader& area : table.tables("flash_map")) {
    FlashArea entry;
    if (auto v = area.integer("start", 0, 0xFFFFFFFF)) entry.start = std::uint32_t(*v);
    if (auto v = area.integer("end", 0, 0xFFFFFFFF)) entry.end = std::uint32_t(*v);
    area.finish();
    drive.flashMap.push_back(entry);
  }
  // The count is checked only after all areas have been read.
  if (drive.flashMap.size() > 15) table.fail("flash_map", "may hold at most 15 areas");
  if (auto v = table.boolean("flash_map_readable")) drive.flashMapReadable = *v;

  if (auto v = table.choice<DiscKind>("disc", {{"none", DiscKind::None},
                                               {"data", DiscKind::Data},
                                               {"blank", DiscKind::Blank},
                                               {"formatting", DiscKind::Formatting}})) {
    drive.disc = *v;
  }
  // The words map onto trayOpen, so "open" gives true and "closed" gives false.
  if (auto v = table.choice<bool>("tray", {{"closed", false}, {"open", true}})) drive.trayOpen = *v;
  if (auto v = table.boolean("eject_locked")) drive.ejectLocked = *v;
  if (auto v = table.boolean("tray_loads")) drive.trayLoads = *v;
  if (auto v = table.boolean("operator_takes_disc")) drive.operatorTakesDisc = *v;
  if (auto v = table.integer("format_stops_after", 1, 1'000'000)) drive.formatStopsAfter = int(*v);
  if (auto v = table.number("ready_after", 0.0, 1e6)) drive.readyAfterSeconds = *v;
  if (auto v = table.number("restart_seconds", 0.0, 1e6)) drive.restartSeconds = *v;
  if (auto v = table.number("spin_up_seconds", 0.0, 1e6)) drive.spinUpSeconds = *v;
  if (auto v = table.boolean("power_on_attention")) drive.powerOnAttention = *v;
  for (TableReader& fault : table.tables("fault")) ReadFault(fault, drive);
  // The IDE place must come before the kernel door, because ReadKernelDoor derives its default
  // slot from drive.ide.
  ReadIdePlace(table, config.ports, drive);
  ReadKernelDoor(table, drive);
  CdromDeviceConfig device;
  if (auto v = table.string("device_id")) {
    if (v->empty()) table.fail("device_id", "must not be empty");
    device.deviceId = *v;
  } else {
    // Without device_id, the default comes from the drive and its index among the drives already
    // loaded.
    device.deviceId = DefaultCdromDeviceId(drive, config.drives.size());
  }
  if (auto v = table.boolean("removal_fails")) device.removalFails = *v;
  if (auto v = table.boolean("held_by_other")) device.heldByOther = *v;
  if (auto v = table.integer("media_polling", -1, 1'000'000)) device.mediaPolling = int(*v);
  // The table is finished before the cross-checks, which compare this drive only with the drives
  // already in config.
  table.finish();

  // Device ids are compared without regard to case, so "CDROM0" repeats "cdrom0".
  for (const CdromDeviceConfig& other : config.devices.cdroms) {
    if (SameDeviceNode(other.deviceId, device.deviceId)) {
      table.fail("device_id", "repeats the device id \"" + device.deviceId + "\"");
    }
  }

  // Two drives clash only when both the base and the device of their IDE places are equal.
  if (drive.ide) {
    for (const DriveConfig& other : config.drives) {
      if (other.ide == drive.ide) {
        table.fail("ide_device", "is already taken on that channel by drive \"" + other.id + "\"");
      }
    }
  }

  if (drive.kernel.slot) {
    for (const DriveConfig& other : config.drives) {
      if (other.kernel.slot == drive.kernel.slot) {
        table.fail("kernel_slot", "is already the kernel slot of drive \"" + other.id + "\"");
      }
    }
  }

  for (const DriveConfig& other : config.drives) {
    if (other.id == drive.id) table.failTable("repeats the drive id \"" + drive.id + "\"");
    // An empty root is exempt, so several drives with only an id may coexist.
    if (!drive.root.empty() && other.root == drive.root) {
      table.failTable("repeats the root \"" + drive.root + "\"");
    }
  }
  // The drive and its CD-ROM device are appended together, so both lists grow by one entry per
  // drive.
  config.drives.push_back(std::move(drive));
  config.devices.cdroms.push_back(std::move(device));
}

void ReadLogicalDrives(TableReader& table, LogicalDrivesConfig& logical) {
  if (auto v = table.boolean("readable")) logical.listReadable = *v;
  // Each [[logical_drives.other]] needs a root; its type is optional.
  for (TableReader& other : table.tables("other")) {
    LogicalRoot root;
    auto name = other.string("root");
    if (!name) other.failTable("needs a \"root\"");
    root.root = *name;
    if (auto v = other.choice<platform::DriveType>("type",
                                                   {{"removable", platform::DriveType::Removable},
                                                    {"fixed", platform::DriveType::Fixed},
                                                    {"remote", platform::DriveType::Remote},
                                                    {"ramdisk", platform::DriveType::RamDisk},
                                                    {"unknown", platform::DriveType::Unknown}})) {
      root.type = *v;
    }
    other.finish();
    logical.others.push_back(std::move(root));
  }
  table.finish();
}

// How the device tree shows a [[ports.controller]]: its class, names and the ports it holds.
void ReadControllerDevice(TableReader& table, const PortsConfig& ports,
                          IdeControllerConfig& entry) {
  if (auto v = table.choice<ControllerClass>(
          "class", {{"ide", ControllerClass::Ide}, {"scsi", ControllerClass::Scsi}})) {
    entry.deviceClass = *v;
  }
  // The default instance id is built from the class and this controller's index, which is the
  // number of controllers already read.
  entry.instanceId =
      table.string("instance_id")
          .value_or(DefaultControllerInstanceId(entry.deviceClass, ports.controllers.size()));
  if (entry.instanceId.empty()) table.fail("instance_id", "must not be empty");
  // The id must differ, ignoring case, from the built-in IDE controller's id and from every
  // earlier controller's id.
  const bool taken = SameDeviceNode(entry.instanceId, kBuiltInIdeInstanceId) ||
                     std::any_of(ports.controllers.begin(), ports.controllers.end(),
                                 [&](const IdeControllerConfig& c) {
                                   return SameDeviceNode(c.instanceId, entry.instanceId);
                                 });
  if (taken) table.fail("instance_id", "names another controller of this machine");
  entry.description =
      table.string("description").value_or(DefaultControllerDescription(entry.deviceClass));
  if (auto v = table.boolean("lower_case_driver_key")) entry.lowerCaseDriverKey = *v;
  // Each extra I/O span needs a start. Its end defaults to the start and may not lie below it; for
  // example, start 0x300 with no end gives the span 0x300 to 0x300.
  for (TableReader& range : table.tables("extra_io")) {
    IoPortSpan span;
    const auto start = range.integer("start", 0, 0xFFFF);
    if (!start) range.failTable("needs a \"start\"");
    span.start = std::uint16_t(*start);
    span.end = std::uint16_t(range.integer("end", *start, 0xFFFF).value_or(*start));
    range.finish();
    entry.extraIo.push_back(span);
  }
}

void ReadDeviceManager(TableReader& table, DeviceManagerConfig& devices) {
  if (auto v = table.boolean("functions")) devices.functions = *v;
  if (auto v = table.boolean("resource_functions")) devices.resourceFunctions = *v;
  table.finish();
}

void ReadPorts(TableReader& table, PortsConfig& ports) {
  if (auto v = table.boolean("ready")) ports.ready = *v;
  if (auto v = table.boolean("legacy_channels")) ports.legacyChannels = *v;
  // Any 32-bit signed value is accepted for library_state.
  if (auto v = table.integer("library_state", std::numeric_limits<std::int32_t>::min(),
                             std::numeric_limits<std::int32_t>::max())) {
    ports.libraryState = std::int32_t(*v);
  }
  if (auto v = table.string("library_lacks")) {
    static constexpr std::array<std::string_view, 5> kExports = {"Inport", "Outport", "InportW",
                                                                 "OutportW", "GetLastState"};
    // An empty string passes without the export check; any other value must name one of the five
    // exports.
    if (!v->empty() && std::find(kExports.begin(), kExports.end(), *v) == kExports.end()) {
      table.fail("library_lacks",
                 "is not an export of the port library (Inport, Outport, InportW, OutportW, "
                 "GetLastState)");
    }
    ports.libraryLacks = *v;
  }
  for (TableReader& controller : table.tables("controller")) {
    IdeControllerConfig entry;
    auto base = controller.integer("base", 0, 0xFFF8);
    if (!base) controller.failTable("needs a \"base\"");
    entry.base = std::uint16_t(*base);
    // Without control, it lies 0x206 above the base. For example, base 0x1F0 gives 0x3F6.
    entry.control = std::uint16_t(controller.integer("control", 0, 0xFFFF).value_or(*base + 0x206));
    // The device is read before the push below, so its default id uses this controller's index.
    ReadControllerDevice(controller, ports, entry);
    controller.finish();
    // Each channel spans eight ports from its base, and two spans overlap when each starts before
    // the other ends. For example, 0x1F4 against 0x1F0 gives 0x1F4 < 0x1F8 and 0x1F0 < 0x1FC, so
    // they overlap.
    auto overlaps = [&](std::uint16_t other) {
      return entry.base < other + 8 && other < entry.base + 8;
    };
    if ((ports.legacyChannels && (overlaps(0x1F0) || overlaps(0x170))) ||
        std::any_of(ports.controllers.begin(), ports.controllers.end(),
                    [&](const IdeControllerConfig& c) { return overlaps(c.base); })) {
      table.fail("controller", "has two channels on the same ports");
    }
    ports.controllers.push_back(entry);
  }
  table.finish();
}

void ReadKernelDriver(TableReader& table, KernelDriverConfig& driver) {
  if (auto v = table.choice<KernelDriverOpen>("open", {{"ok", KernelDriverOpen::Ok},
                                                       {"denied", KernelDriverOpen::AccessDenied},
                                                       {"missing", KernelDriverOpen::NotFound}})) {
    driver.open = *v;
  }
  table.finish();
}

void ReadPci(TableReader& table, PciConfig& pci) {
  // Each ID key is optional and taken as a full 32-bit value.
  const auto id = [&](std::string_view key, std::uint32_t& into) {
    if (auto v = table.integer(key, 0, 0xFFFFFFFF)) into = std::uint32_t(*v);
  };
  id("host_bridge", pci.hostBridgeId);
  id("ide_id", pci.ideId);
  id("ide_timing_primary", pci.ideTiming40);
  id("ide_timing_secondary", pci.ideTiming44);
  // For example, 0x80003900 is accepted, while 0x80003904 falls inside the range but has register
  // bits and is rejected.
  if (auto v = table.integer("ide_function", 0x80000100, 0x80FFFF00)) {
    // Register 0 of a function: the enable bit, bus, device and function, no register bits.
    if ((*v & 0xFF) != 0) table.fail("ide_function", "must name register 0 of a function");
    pci.ideFunction = std::uint32_t(*v);
  }
  table.finish();
}

void ReadAspi(TableReader& table, MachineConfig& config) {
  AspiConfig aspi;
  if (auto v = table.boolean("library")) aspi.library = *v;
  if (auto v = table.boolean("support_info")) aspi.supportInfoExport = *v;
  if (auto v = table.boolean("send_command")) aspi.sendCommandExport = *v;
  if (auto v = table.boolean("support_info_faults")) aspi.supportInfoFaults = *v;
  if (auto v = table.integer("status", 0, 255)) aspi.status = std::uint8_t(*v);
  if (auto v = table.integer("adapters", 0, 255)) aspi.adapters = std::uint8_t(*v);
  // Each [[aspi.device]] may name a drive, by its id or its root, among the drives already loaded.
  for (TableReader& device : table.tables("device")) {
    AspiDeviceConfig entry;
    if (auto v = device.integer("adapter", 0, 255)) entry.adapter = std::uint8_t(*v);
    if (auto v = device.integer("target", 0, 255)) entry.target = std::uint8_t(*v);
    if (auto v = device.integer("lun", 0, 255)) entry.lun = std::uint8_t(*v);
    if (auto v = device.integer("type", 0, 31)) entry.type = std::uint8_t(*v);
    if (auto v = device.string("drive")) {
      const bool known =
          std::any_of(config.drives.begin(), config.drives.end(),
                      [&](const DriveConfig& d) { return d.id == *v || d.root == *v; });
      if (!known) device.fail("drive", "names no [[drive]] of this machine");
      entry.drive = *v;
    }
    device.finish();
    aspi.devices.push_back(std::move(entry));
  }
  table.finish();
  // config.aspi is replaced only when an [aspi] table exists; otherwise it keeps its default.
  config.aspi = std::move(aspi);
}

}  // namespace

// The parser and root reader live only for this call. Each table is optional, and an absent one
// leaves its part of MachineConfig at its defaults.
MachineConfig LoadMachineFile(const std::filesystem::path& file) {
  MachineFileParser parser(file);
  TableReader root = parser.root();
  MachineConfig config;
  if (auto t = root.table("machine")) ReadMachine(*t, config);
  if (auto t = root.table("os")) ReadOs(*t, config.os);
  if (auto t = root.table("user")) ReadUser(*t, config.user);
  if (auto t = root.table("restart")) ReadRestart(*t, config.restart);
  if (auto t = root.table("inhibitor")) ReadInhibitor(*t, config.inhibitor);
  if (auto t = root.table("power")) ReadPower(*t, config.power);
  if (auto t = root.table("store")) ReadStore(*t, config.store);
  if (auto t = root.table("logical_drives")) ReadLogicalDrives(*t, config.logicalDrives);
  // Before the drives, so that they can name their IDE channel.
  if (auto t = root.table("ports")) ReadPorts(*t, config.ports);
  for (TableReader& drive : root.tables("drive")) ReadDrive(drive, config);
  // After the drives, so that its devices can name them.
  if (auto t = root.table("aspi")) ReadAspi(*t, config);
  if (auto t = root.table("device_manager")) ReadDeviceManager(*t, config.devices);
  if (auto t = root.table("kernel_driver")) ReadKernelDriver(*t, config.kernelDriver);
  if (auto t = root.table("pci")) ReadPci(*t, config.pci);
  // The root is finished last, after every top-level table has been taken.
  root.finish();
  return config;
}

}  // namespace zelkor::sim

#pragma once
// What a machine file says about one simulated CD/DVD drive, the machine's other logical
// drives, and an optional ASPI layer with its own view of the drives. Plain data.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/optical_drives.h"

namespace zelkor::sim {

enum class DriveOpen : std::uint8_t { Ok, AccessDenied, NotFound };
enum class AddressQuery : std::uint8_t { Answer, Unsupported, Empty };
// Where the drive tells its flash identity: the extended INQUIRY answer (and the vendor
// command), only the vendor command, or nowhere (the identity cannot be read).
enum class FlashIdSource : std::uint8_t { Inquiry, VendorCommand, None };
enum class ExtendedInquiry : std::uint8_t { Primary, Alternate, None };
enum class DiscKind : std::uint8_t { None, Data, Blank, Formatting };
// HostError is not a drive fault: the host's pass-through layer raises an error instead of
// sending, so that tests can see how the program copes with an error it did not expect.
enum class FaultKind : std::uint8_t {
  FailCommand,
  WrongByte,
  Hang,
  StopAnswering,
  HostError,
  PowerCut
};
enum class ReadSource : std::uint8_t { Buffer, Flash };

struct FaultConfig {
  FaultKind kind = FaultKind::FailCommand;
  std::string command = "any";  // command kind (FailCommand, Hang, HostError)
  // FailCommand, HostError: first N sends; WrongByte: reads; Hang: sends (0 = all of them)
  int times = 1;
  ReadSource source = ReadSource::Buffer;  // WrongByte
  std::uint32_t position = 0;              // WrongByte: byte address in RAM or flash
  std::uint8_t xorMask = 0x01;             // WrongByte: how the byte comes back changed
  double seconds = 0.0;                    // Hang: machine seconds the command takes
  bool answersLate = false;  // Hang: the drive answers after `seconds` even past the time-out
  int after = 1;             // Hang: the Nth send of that kind hangs; Stop: commands answered
  // PowerCut: the power fails after `after` commands through any door, after `afterBytes` flash
  // bytes programmed, or half way through the first erase; the whole machine, or the drive alone.
  std::optional<std::uint64_t> afterBytes = std::nullopt;
  bool duringErase = false;
  bool wholeMachine = true;
  bool operator==(const FaultConfig&) const = default;
};

struct FlashArea {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // included
  bool operator==(const FlashArea&) const = default;
};

// Where a drive sits on the IDE bus: the channel's command-block base port and the device number
// (0 answers select byte 0xA0, 1 answers 0xB0).
struct IdeSlot {
  std::uint16_t base = 0;
  std::uint8_t device = 0;
  bool operator==(const IdeSlot&) const = default;
};

// Faults of the task-file door only; the drive model behind it is unaffected.
struct IdeFaults {
  bool stuckBusy = false;     // the device never leaves busy, not even for a reset
  bool inquiryHangs = false;  // an INQUIRY packet keeps the device busy until the next reset
  bool operator==(const IdeFaults&) const = default;
};

// The register layout of the drive's serial-flash window in flash mode; None: the window never
// comes up (the controller stays at status 0x71).
enum class FlashWindowMode : std::uint8_t { A, B, None };

// The drive as the controller maker's kernel driver reaches it: its slot among the driver's
// eight (channel bases 0x1F0, 0x170, 0x1E8, 0x168, two devices each), its ATA identification's
// DMA words, the parallel flash chip behind it and the faults of that door.
struct KernelDoorConfig {
  std::optional<std::uint8_t> slot;  // none: the driver does not reach the drive
  std::uint16_t word63 = 0x0007;     // multiword DMA: modes supported (low byte), selected (high)
  std::uint16_t word88 = 0x203F;     // Ultra DMA likewise
  // The parallel chip's manufacturer and device ID; none: the largest part the flash holds.
  std::optional<std::array<std::uint8_t, 2>> chip;
  bool idOnRetry = false;       // the chip answers its IDs only to the second identification
  bool neverCompletes = false;  // a selection of the slot never finishes
  // Requests that fail before one succeeds; -1: every one.
  int resetFails = 0;
  int identifyFails = 0;
  int setModeFails = 0;
  int writeFails = 0;
  int eraseFails = 0;
  std::optional<std::uint32_t> badByte;  // this flash byte always reads back wrong
  bool operator==(const KernelDoorConfig&) const = default;
};

struct DriveConfig {
  std::string id;    // names the drive in the ASPI view; default: the root
  std::string root;  // drive-letter root, e.g. D:\ (the machine's logical drive list)
  DriveOpen open = DriveOpen::Ok;
  AddressQuery addressQuery = AddressQuery::Answer;
  platform::ScsiAddress address{1, 0, 0, 0};

  // Identity of the generated initial firmware (and of a drive whose flash holds none).
  std::string vendor = "DVDRW";         // padded with blanks to 8
  std::string product = "18X18X12X";    // padded with blanks to 16
  std::string revision = "ZA20";        // 4 characters
  std::string vendorInfo;               // up to 16
  std::string longRevisionSuffix;       // appended to the revision in the extended answer
  std::uint32_t inquiryOffset = 0x100;  // where generated firmware keeps its INQUIRY record

  std::size_t flashSize = 2 * 1024 * 1024;
  std::array<std::uint8_t, 4> flashId{0xEF, 0x14, 0x00, 0x0D};
  FlashIdSource flashIdSource = FlashIdSource::Inquiry;
  ExtendedInquiry extendedInquiry = ExtendedInquiry::Primary;
  std::uint16_t extendedVersion = 10;
  bool banked = false;
  bool specialModel = false;
  // Initial flash content, read from its file when the machine file is read; default generated.
  std::optional<std::vector<std::uint8_t>> firmware;
  // Where the drive keeps its flash and its programming record between runs; none: in memory,
  // gone with the program. An existing file wins over `firmware`.
  std::optional<std::filesystem::path> flashFile = std::nullopt;
  std::vector<FlashArea> flashMap;
  bool flashMapReadable = true;
  std::array<std::uint16_t, 6> handshakeTable{0x1234, 0x0042, 0x0007, 0x0100, 0x0003, 0};

  DiscKind disc = DiscKind::None;
  bool trayOpen = false;
  bool ejectLocked = false;        // START STOP UNIT cannot open the tray
  bool trayLoads = true;           // false: the tray cannot close by itself
  bool operatorTakesDisc = false;  // a disc is taken out whenever the tray opens
  int formatStopsAfter = 1;        // CLOSE SESSION commands until a background format stops

  double readyAfterSeconds = 0.0;  // becoming ready after power-on
  double restartSeconds = 0.0;     // becoming ready after it restarts on a flash
  double spinUpSeconds = 0.0;      // becoming ready after the tray closes on a disc
  bool powerOnAttention = true;    // reports a unit attention (power on) first

  std::vector<FaultConfig> faults;

  std::optional<IdeSlot> ide;      // none: the drive is not on the IDE bus
  double ideCommandSeconds = 0.0;  // busy time of each packet command on the task file
  double ideResetSeconds = 0.001;  // busy time of a reset on the task file
  IdeFaults ideFaults;
  FlashWindowMode flashWindow = FlashWindowMode::A;
  // The flash chip's manufacturer and device ID; none: the chip the flash size suggests.
  std::optional<std::array<std::uint8_t, 2>> flashChip;
  std::optional<std::uint32_t> flashBadPage;  // fault: this page reads back wrong in flash mode
  KernelDoorConfig kernel;
  bool operator==(const DriveConfig&) const = default;
};

struct LogicalRoot {
  std::string root;
  platform::DriveType type = platform::DriveType::Fixed;
  bool operator==(const LogicalRoot&) const = default;
};

struct LogicalDrivesConfig {
  bool listReadable = true;
  std::vector<LogicalRoot> others;  // roots that are not simulated drives
  bool operator==(const LogicalDrivesConfig&) const = default;
};

struct AspiDeviceConfig {
  std::uint8_t adapter = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint8_t type = platform::aspi::kCdRomDeviceType;
  std::string drive;  // id of the simulated drive behind it; empty for other devices
  bool operator==(const AspiDeviceConfig&) const = default;
};

struct AspiConfig {
  bool library = true;
  bool supportInfoExport = true;
  bool sendCommandExport = true;
  bool supportInfoFaults = false;  // the support query throws, as a broken manager faults
  std::uint8_t status = platform::aspi::kComplete;
  std::uint8_t adapters = 1;
  std::vector<AspiDeviceConfig> devices;
  bool operator==(const AspiConfig&) const = default;
};

}  // namespace zelkor::sim

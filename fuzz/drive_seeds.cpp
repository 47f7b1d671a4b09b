// Seeds for the hostile-drive targets, written at build time: each runs a target's flow against
// well-behaved simulated drives and writes down every answer they give, in the order and the
// form in which the target reads it from its input (fuzz/hostile_machine.h). The fuzzer thus
// starts from whole enumerations, identifications and flashes, and varies the answers from
// there. Each seed keeps only its first kSeedBytes: past them the target's spent-input answers
// take over, and short inputs keep the fuzzer fast.
//
//   fuzz_drive_seeds OUTPUT_FOLDER EXAMPLE_MACHINES_FOLDER
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/drive_flows.h"
#include "sim/machine_file.h"
#include "sim/simulated_machine.h"

namespace fs = std::filesystem;
using namespace zelkor;

namespace {

// Write keeps the choice byte plus at most kSeedBytes - 1 tape bytes, so no seed file exceeds
// 16384 bytes; a 40000-byte tape gives 1 + 16383.
constexpr std::size_t kSeedBytes = 16 * 1024;

// The answers are recorded in the order the calls happen, which is the order the targets read them
// back; word puts the low byte first, so 0x1234 is taped as 0x34, 0x12.
struct Tape {
  std::vector<std::uint8_t> bytes;
  void put(std::uint8_t b) { bytes.push_back(b); }
  void put(std::span<const std::uint8_t> span) {
    bytes.insert(bytes.end(), span.begin(), span.end());
  }
  void word(std::uint16_t w) {
    put(std::uint8_t(w));
    put(std::uint8_t(w >> 8));
  }
};

// --- Pass-through: the encoding FuzzDriveHandle and FuzzDrives read ---------------------------

class TapedHandle final : public platform::DriveHandle {
 public:
  TapedHandle(std::unique_ptr<platform::DriveHandle> inner, Tape& tape)
      : inner_(std::move(inner)), tape_(&tape) {}
  // A transport failure is taped as 0x03 and the low byte of osError, and nothing more. Otherwise
  // a header byte follows: bits 2-3 give the status class (good, check condition, busy, or other
  // with the raw status after it), bit 4 says sense follows, and bits 5 and 6 are set together for
  // a short or long transfer. For example, a check condition with 18 sense bytes and a full
  // 36-byte read tapes 0x14, 18, the sense, then the 36 data bytes.
  platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
    const platform::ScsiOutcome outcome = inner_->execute(command);
    if (!outcome.transportOk) {
      tape_->put(0x03);
      tape_->put(std::uint8_t(outcome.osError));
      return outcome;
    }
    std::uint8_t header = 0;
    bool rawStatus = false;
    if (outcome.scsiStatus == platform::kStatusCheckCondition) {
      header |= 1 << 2;
    } else if (outcome.scsiStatus == platform::kStatusBusy) {
      header |= 2 << 2;
    } else if (outcome.scsiStatus != platform::kStatusGood) {
      header |= 3 << 2;
      rawStatus = true;
    }
    if (outcome.senseLength > 0) header |= 0x10;
    const bool partial = outcome.transferred != command.data.size();
    if (partial) header |= 0x20 | 0x40;
    tape_->put(header);
    if (rawStatus) tape_->put(outcome.scsiStatus);
    if (outcome.senseLength > 0) {
      tape_->put(outcome.senseLength);
      tape_->put(std::span(outcome.sense).first(outcome.senseLength));
    }
    // The count is clamped to 16 bits, so 70000 bytes transferred is taped as 0xFFFF.
    if (partial) tape_->word(std::uint16_t(std::min<std::uint32_t>(outcome.transferred, 0xFFFF)));
    if (command.direction == platform::DataDirection::In) {
      // The data taped never runs past the buffer, even when the reported count is larger than it.
      const std::size_t moved =
          partial ? std::min<std::size_t>(outcome.transferred, command.data.size())
                  : command.data.size();
      tape_->put(command.data.first(moved));
    }
    return outcome;
  }
  // Tapes 0x80 for no answer and 0x40 for an invalid one; a valid address packs the port into bits
  // 0-1 and path, target and lun into bits 2, 3 and 4. Port 1 with target 1 gives 0x09. A packed
  // value is at most 0x1F, so it never looks like either marker.
  std::optional<platform::AddressAnswer> queryAddress() override {
    const auto answer = inner_->queryAddress();
    if (!answer) {
      tape_->put(0x80);
    } else if (!answer->valid) {
      tape_->put(0x40);
    } else {
      const platform::ScsiAddress& a = answer->address;
      tape_->put(std::uint8_t((a.portNumber & 3) | (a.pathId & 1) << 2 | (a.targetId & 1) << 3 |
                              (a.lun & 1) << 4));
    }
    return answer;
  }

 private:
  std::unique_ptr<platform::DriveHandle> inner_;
  Tape* tape_;
};

class TapedDrives final : public platform::OpticalDrives {
 public:
  TapedDrives(platform::OpticalDrives& inner, Tape& tape) : inner_(&inner), tape_(&tape) {}
  // The roots and their types are fixed rather than taped, matching the C: fixed disk and D: and
  // E: CD/DVD drives that the pass-through target presents.
  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return std::vector<std::string>{"C:\\", "D:\\", "E:\\"};
  }
  platform::DriveType driveType(const std::string& root) const override {
    return root == "C:\\" ? platform::DriveType::Fixed : platform::DriveType::CdRom;
  }
  // Each open tapes 0x00 if a handle came back and 0x0F if not; a handle is wrapped so its
  // commands and address queries reach the same tape.
  platform::OpenedDrive open(const std::string& root) override {
    platform::OpenedDrive opened = inner_->open(root);
    tape_->put(opened.handle ? 0x00 : 0x0F);
    if (opened.handle)
      opened.handle = std::make_unique<TapedHandle>(std::move(opened.handle), *tape_);
    return opened;
  }

 private:
  platform::OpticalDrives* inner_;
  Tape* tape_;
};

// --- Task file: the encoding FuzzPorts reads ---------------------------------------------------

class TapedPorts final : public platform::PortIo {
 public:
  // Only reads are taped, since the target answers each port read from its input; writes go
  // straight to the simulated ports.
  TapedPorts(platform::PortIo& inner, Tape& tape) : inner_(&inner), tape_(&tape) {}
  bool ready() const override { return inner_->ready(); }
  std::uint8_t inByte(std::uint16_t port) override {
    const std::uint8_t value = inner_->inByte(port);
    tape_->put(value);
    return value;
  }
  void outByte(std::uint16_t port, std::uint8_t value) override { inner_->outByte(port, value); }
  std::uint16_t inWord(std::uint16_t port) override {
    const std::uint16_t value = inner_->inWord(port);
    tape_->word(value);
    return value;
  }
  void outWord(std::uint16_t port, std::uint16_t value) override { inner_->outWord(port, value); }

 private:
  platform::PortIo* inner_;
  Tape* tape_;
};

// --- Kernel driver: the encoding FuzzKernelDriver reads ----------------------------------------

class TapedKernelDriver final : public platform::KernelDriverAccess {
 public:
  TapedKernelDriver(platform::KernelDriverAccess& inner, Tape& tape)
      : inner_(&inner), tape_(&tape) {}
  bool needsInstalledFiles() const override { return false; }
  // A failed open writes nothing to the tape; a channel that opened is wrapped so its requests are
  // taped.
  std::unique_ptr<platform::KernelDriverChannel> open(const std::string& name,
                                                      int& osError) override {
    auto channel = inner_->open(name, osError);
    if (!channel) return nullptr;
    return std::make_unique<Channel>(std::move(channel), *tape_);
  }

 private:
  class Channel final : public platform::KernelDriverChannel {
   public:
    Channel(std::unique_ptr<platform::KernelDriverChannel> inner, Tape& tape)
        : inner_(std::move(inner)), tape_(&tape) {}
    // Tapes the verdict (0x00 accepted, 0x01 refused), then a count byte, then the bytes it
    // covers. 0xFF stands for the whole out buffer, which is used whenever returned reaches the
    // buffer size or 0xFF. With a 512-byte buffer, 20 returned tapes 20 and 20 bytes, while 300
    // returned tapes 0xFF and all 512 bytes.
    bool request(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t& returned) override {
      const bool accepted = inner_->request(code, in, out, returned);
      tape_->put(accepted ? 0x00 : 0x01);
      const bool whole = returned >= out.size() || returned >= 0xFF;
      tape_->put(whole ? 0xFF : std::uint8_t(returned));
      tape_->put(out.first(whole ? out.size() : returned));
      return accepted;
    }

   private:
    std::unique_ptr<platform::KernelDriverChannel> inner_;
    Tape* tape_;
  };
  platform::KernelDriverAccess* inner_;
  Tape* tape_;
};

// --- Machines ----------------------------------------------------------------------------------

// A machine file's machine, a million times faster than real time: the drives' busy spells pass
// at once while the engine's own clock only moves as it polls.
std::unique_ptr<sim::SimulatedMachine> FastMachine(const fs::path& file, platform::OsFamily family,
                                                   const fs::path& sandbox) {
  // Each seed gets its own sandbox folder, so one run's stored state does not carry into the next.
  sim::MachineConfig config = sim::LoadMachineFile(file);
  config.clock.scale = 1e6;
  config.os.family = family;
  config.store.sandbox = sandbox;
  return std::make_unique<sim::SimulatedMachine>(config);
}

// The seed is the choice byte, which the targets use as their first input byte, followed by the
// start of the tape.
void Write(const fs::path& folder, const std::string& name, std::uint8_t choice, const Tape& tape) {
  fs::create_directories(folder);
  std::vector<std::uint8_t> seed{choice};
  seed.insert(seed.end(), tape.bytes.begin(),
              tape.bytes.begin() + std::ptrdiff_t(std::min(tape.bytes.size(), kSeedBytes - 1)));
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER EXAMPLE_MACHINES_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path machines = argv[2];
  // A scratch folder for the machines' sandboxes; it is removed once every seed is written.
  char folder[] = "/tmp/zelkor-drive-seeds-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path scratch = folder;

  // By PassThroughFlow's bits, these choices give the six sequences FlashImage, FlashSmallImage,
  // BankFlash, BlockDownload, PostFlashHandshake, and LoadImageChecked, the last with a 128 KiB
  // image (0x26 & 7 is 6, and bit 5 is set).
  for (const std::uint8_t choice : {0x00, 0x01, 0x03, 0x05, 0x07, 0x26}) {
    auto machine = FastMachine(machines / "desktop.toml", platform::OsFamily::WinNT,
                               scratch / ("atapi" + std::to_string(choice)));
    Tape tape;
    TapedDrives drives(machine->opticalDrives(), tape);
    fuzzing::PassThroughFlow(choice, drives);
    Write(out / "fuzz_drive_passthrough", "simulated-" + std::to_string(choice), choice, tape);
  }
  // Both choices use a 64 KiB image; 0x04 passes false to FlashDrive, so the engine does not judge
  // a skip area.
  for (const std::uint8_t choice : {0x00, 0x04}) {
    auto machine = FastMachine(machines / "ports.toml", platform::OsFamily::WinNT,
                               scratch / ("ports" + std::to_string(choice)));
    Tape tape;
    TapedPorts ports(machine->portIo(), tape);
    platform::NoKernelDriver noDriver;
    // The target sees the taped ports and no kernel driver, as fuzz_drive_taskfile sets it up.
    fuzzing::MachineAround around(platform::OsFamily::WinNT, ports, noDriver);
    fuzzing::TaskFileFlow(choice, around);
    Write(out / "fuzz_drive_taskfile", "simulated-" + std::to_string(choice), choice, tape);
  }
  // 0x00 runs on WinNT, 0x01 on Win9x, and 0x08 on WinNT with a preserved area; all use a 64 KiB
  // image size.
  for (const std::uint8_t choice : {0x00, 0x01, 0x08}) {
    const platform::OsFamily family = fuzzing::KernelFamily(choice);
    auto machine = FastMachine(machines / "kernel.toml", family,
                               scratch / ("kernel" + std::to_string(choice)));
    // The simulated driver opens only once it is installed as on its system.
    kdriver::MtkDriver(*machine).InstallKernelDriver();
    // The tape is made after the install, so it records only the requests KernelFlow makes through
    // the wrapped driver.
    Tape tape;
    TapedKernelDriver driver(machine->kernelDriver(), tape);
    platform::NoPortIo noPorts;
    fuzzing::MachineAround around(family, noPorts, driver);
    fuzzing::KernelFlow(choice, around);
    Write(out / "fuzz_drive_kernel", "simulated-" + std::to_string(choice), choice, tape);
  }
  // The scratch folder goes only on this path; the early returns happen before any machine has
  // written into it.
  fs::remove_all(scratch);
  return 0;
}

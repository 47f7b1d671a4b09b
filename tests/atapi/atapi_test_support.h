#pragma once
// What the ATAPI tests share: a scripted drive that keeps every command it is sent, system
// facts of a chosen family, and a simulated machine built from drive settings in code.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atapi/atapi_device.h"
#include "platform/optical_drives.h"
#include "sim/simulated_machine.h"
#include "tests/support/manual_clock.h"

namespace zelkor::testing {

class TestFacts final : public platform::SystemFacts {
 public:
  explicit TestFacts(platform::OsFamily family = platform::OsFamily::WinNT, bool wow64 = false)
      : family_(family), wow64_(wow64) {}
  platform::OsFamily family() const override { return family_; }
  std::optional<bool> queryWow64() const override { return wow64_; }
  platform::AdministratorsMembership administratorsMembership() const override { return {}; }
  platform::PrivilegeStep enableShutdownPrivilege() override {
    return platform::PrivilegeStep::Enabled;
  }

 protected:
  bool performRestart() override { return false; }

 private:
  platform::OsFamily family_;
  bool wow64_;
};

struct SentCommand {
  std::array<std::uint8_t, 12> cdb{};
  platform::DataDirection direction = platform::DataDirection::None;
  std::vector<std::uint8_t> data;  // what went out (Out), or as many bytes as were asked (In)
  std::uint32_t timeout = 0;
};

// One drive at D:\ that answers every command Good (filling data-in with 0x5A) unless a
// scripted answer says otherwise.
class ScriptedDrives final : public platform::OpticalDrives {
 public:
  using Answer = std::function<platform::ScsiOutcome(const platform::ScsiCommand&)>;

  std::optional<std::vector<std::string>> logicalDriveRoots() const override {
    return std::vector<std::string>{"D:\\"};
  }
  platform::DriveType driveType(const std::string&) const override {
    return platform::DriveType::CdRom;
  }
  platform::OpenedDrive open(const std::string&) override {
    return {std::make_unique<Handle>(*this), 0};
  }

  // Answers for the next commands, in order; when none is left, `fallback` answers.
  void queue(Answer answer) { answers.push_back(std::move(answer)); }
  Answer fallback;
  std::vector<SentCommand> sent;
  std::deque<Answer> answers;

  static platform::ScsiOutcome Good(const platform::ScsiCommand& command) {
    platform::ScsiOutcome outcome;
    outcome.transportOk = true;
    if (command.direction == platform::DataDirection::In) {
      std::fill(command.data.begin(), command.data.end(), std::uint8_t{0x5A});
    }
    outcome.transferred = static_cast<std::uint32_t>(command.data.size());
    return outcome;
  }
  static Answer Sense(std::uint8_t key, std::uint8_t asc) {
    return [key, asc](const platform::ScsiCommand&) {
      platform::ScsiOutcome outcome;
      outcome.transportOk = true;
      outcome.scsiStatus = platform::kStatusCheckCondition;
      std::array<std::uint8_t, 18> sense{0x70, 0, key};
      sense[7] = 10;
      sense[12] = asc;
      outcome.setSense(sense);
      return outcome;
    };
  }

 private:
  class Handle final : public platform::DriveHandle {
   public:
    explicit Handle(ScriptedDrives& owner) : owner_(&owner) {}
    platform::ScsiOutcome execute(const platform::ScsiCommand& command) override {
      SentCommand copy;
      std::copy_n(command.cdb.begin(), 12, copy.cdb.begin());
      copy.direction = command.direction;
      copy.data.assign(command.data.begin(), command.data.end());
      copy.timeout = command.timeoutSeconds;
      owner_->sent.push_back(std::move(copy));
      if (!owner_->answers.empty()) {
        Answer answer = std::move(owner_->answers.front());
        owner_->answers.pop_front();
        return answer(command);
      }
      return owner_->fallback ? owner_->fallback(command) : Good(command);
    }
    std::optional<platform::AddressAnswer> queryAddress() override {
      return platform::AddressAnswer{true, {1, 0, 0, 0}};
    }

   private:
    ScriptedDrives* owner_;
  };
};

// A device over a scripted drive, with the drive selected and the enumeration traffic
// forgotten.
struct ScriptedDevice {
  explicit ScriptedDevice(bool wow64 = false, bool counter = true)
      : clock(counter), facts(platform::OsFamily::WinNT, wow64) {
    atapi::DeviceServices services;
    services.clock = &clock;
    services.facts = &facts;
    services.drives = &drives;
    device = std::make_unique<atapi::AtapiDevice>(services);
    device->SelectDrive(0);
    drives.sent.clear();
  }
  ManualClock clock;
  TestFacts facts;
  ScriptedDrives drives;
  std::unique_ptr<atapi::AtapiDevice> device;
};

// A simulated machine (NT family) with `drives`. Its clock runs 100 times faster than real
// time: waits pass quickly, and a host hiccup of half a second (a loaded machine, a sanitizer
// build) still does not look like the 60 s readiness limit after programming.
inline std::unique_ptr<sim::SimulatedMachine> MachineWith(std::vector<sim::DriveConfig> drives,
                                                          double clockScale = 100.0) {
  sim::MachineConfig config;
  config.clock.scale = clockScale;
  config.drives = std::move(drives);
  for (sim::DriveConfig& drive : config.drives) {
    if (drive.id.empty()) drive.id = drive.root;
  }
  return std::make_unique<sim::SimulatedMachine>(config);
}

inline sim::DriveConfig DriveAt(const std::string& root) {
  sim::DriveConfig drive;
  drive.root = root;
  drive.id = root;
  drive.powerOnAttention = true;
  return drive;
}

}  // namespace zelkor::testing

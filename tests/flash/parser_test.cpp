// The flash worker against simulated drives: which bytes reach the flash (unscrambled or as
// stored), what follows a flash (tray cycles, verification) and the result codes it leaves.
#include "flash/parser.h"

#include <gtest/gtest.h>

#include <random>

#include "atapi/atapi_device.h"
#include "image/scramble.h"
#include "sim/drive/drive_faults.h"
#include "sim/drive/firmware_builder.h"
#include "tests/atapi/atapi_test_support.h"
#include "ui/application.h"
#include "ui/headless_front_end.h"

namespace zelkor::flash {
namespace {

// 2 MiB (2,097,152 bytes). This is both the built image's size and the simulated flash size, so
// one image fills the flash exactly.
constexpr std::size_t kStandard = 2 * 1024 * 1024;

// The special model's firmware ends in a text trailer that its chunked load sends along.
std::vector<std::uint8_t> Image(const std::string& product = "18X18X12X") {
  // A fixed seed makes every call give the same bytes. The "ZA36" revision matches the revisionSum
  // that Flash and Scrambled use.
  sim::FirmwareSpec spec;
  // Only the special model's image gets the trailer, so its flash comparison covers those bytes
  // too.
  if (product == kSpecialModel) spec.trailer = "QM-T370C  V1.00 ";
  spec.size = kStandard;
  spec.identity = {"DVDRW", product, "ZA36", ""};
  spec.recordOffset = 0x4000;
  spec.seed = 5;
  return sim::BuildFirmware(spec);
}

sim::DriveConfig StandardDrive() {
  sim::DriveConfig config;
  config.root = "D:\\";
  config.flashSize = kStandard;
  return config;
}

// The standard drive with the special-model flag set, an empty vendor and the special product
// string.
sim::DriveConfig SpecialDrive() {
  sim::DriveConfig config = StandardDrive();
  config.specialModel = true;
  config.vendor = "";
  config.product = "DVD RW QM-T370C";
  return config;
}

// Owns the simulated machine, an Application on the machine's clock with a headless front end, and
// an AtapiDevice bound to drive 0. Members are destroyed in reverse order, so the device goes
// before the machine it uses.
struct WorkerRig {
  explicit WorkerRig(sim::DriveConfig config) : machine(testing::MachineWith({config})) {
    ui::Application::Setup setup;
    setup.clock = &machine->clock();
    setup.frontEnd = std::make_unique<ui::HeadlessFrontEnd>();
    app = std::make_unique<ui::Application>(std::move(setup));
    device = std::make_unique<atapi::AtapiDevice>(atapi::DeviceServices::Of(*machine));
    // SelectDrive(0) must return 1; the rest of the rig assumes drive 0 is selected.
    EXPECT_EQ(device->SelectDrive(0), 1);
    std::mt19937 random(11);
    // Each of the 1024 key bytes is the low 8 bits of one mt19937 draw from seed 11, so the key is
    // the same on every run.
    for (auto& byte : key) byte = static_cast<std::uint8_t>(random());
  }

  // Runs one worker on `stored` and returns once its completion ran on this thread.
  void Flash(std::vector<std::uint8_t> stored, _STRUCT_THREAD_PARAMETER record = {}) {
    // The rig keeps the bytes itself because the record carries only a raw pointer and size, and
    // these must stay valid while the worker runs.
    buffer = std::move(stored);
    record.atapiDevice = device.get();
    record.imageBuffer = buffer.data();
    record.imageSize = static_cast<std::int32_t>(buffer.size());
    record.keyBlock = key.data();
    record.revisionSum = image::RevisionSum("ZA36");
    bool completed = false;
    // With freeing on terminate turned off, the unique_ptr keeps ownership, so waitFor and the
    // later destruction act on a live object.
    auto worker = std::make_unique<Parser>(record, machine->clock());
    worker->setFreeOnTerminate(false);
    worker->onTerminate = [&](ui::Object&) { completed = true; };
    worker->start();
    worker->waitFor();
    // The completion is posted as the worker ends; let it arrive.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pumps the queue in 10 ms waits for up to 10 s. A completion that never arrives then fails
    // the check instead of hanging the test.
    while (!completed && std::chrono::steady_clock::now() < limit) {
      app->processMessages();
      app->waitForWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(completed);
  }

  // Runs the unscramble transform over the plain image to make the stored form. The first test
  // expects the worker's own pass, with the same key and "ZA36" sum, to give the plain bytes back.
  std::vector<std::uint8_t> Scrambled(std::vector<std::uint8_t> plain) const {
    image::UnscrambleImage(plain, std::span<const std::uint8_t, 1024>(key),
                           image::RevisionSum("ZA36"));
    return plain;
  }

  // The tray movements the drive saw after it last programmed its flash: 'E' eject, 'L' load.
  std::string TrayMovesAfterFlash() {
    std::string moves;
    for (const sim::LoggedCommand& c : machine->drive(0).commands()) {
      const std::string kind(sim::CommandKind(c.cdb));
      // Clearing at each program or chunk command leaves only the movements after the last one.
      if (kind == "program" || kind == "load_image_chunk") moves.clear();
      // START STOP UNIT byte 4: the 0x02 bit asks for a tray move and the 0x01 bit picks load over
      // eject. For example, 0x02 logs 'E' and 0x03 logs 'L'; 0x01 alone logs nothing.
      if (kind == "start_stop_unit" && (c.cdb[4] & 0x02)) moves += (c.cdb[4] & 0x01) ? 'L' : 'E';
    }
    return moves;
  }

  std::unique_ptr<sim::SimulatedMachine> machine;
  std::unique_ptr<ui::Application> app;
  std::unique_ptr<atapi::AtapiDevice> device;
  std::array<std::uint8_t, 1024> key{};
  std::vector<std::uint8_t> buffer;
};

TEST(Parser, WhatReachesTheFlashIsThePlainImage) {
  const auto plain = Image();
  {
    SCOPED_TRACE("a stamped image is stored scrambled and unscrambled by the worker");
    WorkerRig rig(StandardDrive());
    // The default record asks for the stamped path, so the worker must unscramble and the flash
    // must equal the plain image.
    rig.Flash(rig.Scrambled(plain));
    EXPECT_EQ(rig.device->flashResult, atapi::kFlashOk);
    EXPECT_EQ(rig.machine->drive(0).flash(), plain);
  }
  {
    SCOPED_TRACE("an image from the command line goes as it is");
    WorkerRig rig(StandardDrive());
    _STRUCT_THREAD_PARAMETER record;
    record.externalImage = 1;
    rig.Flash(plain, record);
    EXPECT_EQ(rig.machine->drive(0).flash(), plain);
  }
  {
    SCOPED_TRACE("the special model takes its image as stored, in chunks");
    const auto special = Image("DVD RW QM-T370C");
    WorkerRig rig(SpecialDrive());
    // Sent without scrambling; the flash must match the special image byte for byte, trailer
    // included.
    rig.Flash(special);
    EXPECT_EQ(rig.device->flashResult, atapi::kFlashOk);
    EXPECT_EQ(rig.machine->drive(0).flash(), special);
    // The eject for the load comes before the last chunk and is cleared from the log; only the
    // closing load remains.
    EXPECT_EQ(rig.TrayMovesAfterFlash(), "L") << "the tray opened for the load closes again";
  }
}

TEST(Parser, TrayCyclesAndVerificationFollowASuccessfulFlash) {
  const auto plain = Image();
  {
    SCOPED_TRACE("two cycles: out, in, out, in");
    WorkerRig rig(StandardDrive());
    _STRUCT_THREAD_PARAMETER record;
    record.externalImage = 1;
    record.trayCycleCount = 2;
    rig.Flash(plain, record);
    // One eject/load pair per cycle, in order.
    EXPECT_EQ(rig.TrayMovesAfterFlash(), "ELEL");
  }
  {
    SCOPED_TRACE("a byte that reads back wrong is a verification failure after the cycles");
    sim::DriveConfig config = StandardDrive();
    sim::FaultConfig fault;
    fault.kind = sim::FaultKind::WrongByte;
    fault.source = sim::ReadSource::Flash;
    fault.position = 0x10000;
    // The fault corrupts only the read-back at 0x10000. The stored flash stays plain, as the last
    // check expects.
    fault.times = 0;
    config.faults.push_back(fault);
    WorkerRig rig(config);
    _STRUCT_THREAD_PARAMETER record;
    record.externalImage = 1;
    record.trayCycleCount = 1;
    record.verifyAfterFlash = 1;
    rig.Flash(plain, record);
    EXPECT_EQ(rig.device->flashResult, atapi::kFlashVerifyMismatch);
    // The cycles come before the verification that fails; a mismatch does not stop them.
    EXPECT_EQ(rig.TrayMovesAfterFlash(), "EL");
    EXPECT_EQ(rig.machine->drive(0).flash(), plain) << "the flash itself is good";
  }
}

TEST(Parser, FailuresLeaveCode42AndNothingAfterThem) {
  {
    SCOPED_TRACE("the sequence fails");
    sim::DriveConfig config = StandardDrive();
    sim::FaultConfig fault;
    fault.command = "write_buffer";
    fault.times = 1000;
    config.faults.push_back(fault);
    WorkerRig rig(config);
    // A snapshot taken before the run; the failed sequence must leave the flash byte-for-byte as
    // it was.
    const auto before = rig.machine->drive(0).flash();
    _STRUCT_THREAD_PARAMETER record;
    record.trayCycleCount = 3;
    record.verifyAfterFlash = 1;
    rig.Flash(rig.Scrambled(Image()), record);
    EXPECT_EQ(rig.device->flashResult, atapi::kFlashSequenceFailed);
    EXPECT_EQ(rig.TrayMovesAfterFlash().find("EL"), std::string::npos) << "no tray cycles";
    EXPECT_EQ(rig.machine->drive(0).flash(), before);
  }
  {
    SCOPED_TRACE("the special model's tray does not open within five seconds");
    sim::DriveConfig config = SpecialDrive();
    // The tray never opens. The worker must fail before sending any chunk and must send no load
    // (byte 4 equal to 0x03).
    config.ejectLocked = true;
    WorkerRig rig(config);
    rig.Flash(Image("DVD RW QM-T370C"));
    EXPECT_EQ(rig.device->flashResult, atapi::kFlashSequenceFailed);
    bool chunkSent = false;
    int loads = 0;
    for (const sim::LoggedCommand& c : rig.machine->drive(0).commands()) {
      if (sim::CommandKind(c.cdb) == "load_image_chunk") chunkSent = true;
      if (sim::CommandKind(c.cdb) == "start_stop_unit" && c.cdb[4] == 0x03) ++loads;
    }
    EXPECT_FALSE(chunkSent);
    EXPECT_EQ(loads, 0) << "no load after a tray that never opened";
  }
}

}  // namespace
}  // namespace zelkor::flash

// Drive traffic recorded at the pass-through seam and played back in place of the drive.
#include <gtest/gtest.h>

#include <fstream>

#include "atapi/atapi_device.h"
#include "platform/recording_drives.h"
#include "sim/drive/firmware_builder.h"
#include "sim/simulated_machine.h"
#include "tests/atapi/atapi_test_support.h"
#include "tests/support/json.h"

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

// Removes any file left by an earlier run, so the recorder starts from nothing and the replay
// never reads stale lines.
fs::path TempFile(const std::string& name) {
  const fs::path file = fs::path(::testing::TempDir()) / name;
  fs::remove(file);
  return file;
}

// Holds only pointers, so the clock, facts and drives passed in must outlive the AtapiDevice built
// from them.
atapi::DeviceServices Services(Clock& clock, SystemFacts& facts, OpticalDrives& drives) {
  atapi::DeviceServices services;
  services.clock = &clock;
  services.facts = &facts;
  services.drives = &drives;
  return services;
}

// Enumerates, flashes a 128 KB image on the first drive and re-reads its identity.
struct Session {
  // The revision of each drive, in enumeration order.
  std::vector<std::string> revisions;
  // FlashSmallImage's result; the tests expect 1 from a good flash.
  std::uint8_t flashed = 0;
  // The first drive's revision after the flash, the wait and the identity refresh.
  std::string after;
};

// The same call sequence runs against the recorder and the replay, so the replay can match the
// calls one by one; WaitReady(30) gives the drive its one-second restart before identity is read
// again.
Session RunSession(Clock& clock, SystemFacts& facts, OpticalDrives& drives,
                   const std::vector<std::uint8_t>& image) {
  atapi::AtapiDevice device(Services(clock, facts, drives));
  Session session;
  for (int i = 0; i < device.DriveCount(); ++i)
    session.revisions.push_back(device.DriveAt(i)->revision);
  device.SelectDrive(0);
  session.flashed = device.FlashSmallImage(image, false);
  device.WaitReady(30);
  device.RefreshIdentity();
  session.after = device.CurrentDrive()->revision;
  return session;
}

TEST(DriveTraffic, ARecordedSessionPlaysBackInPlaceOfTheDrives) {
  // The first drive has 128 KB of banked flash with a fixed flash ID and restarts in one second;
  // the second drive only differs in revision, ZB11.
  sim::DriveConfig small = testing::DriveAt("D:\\");
  small.flashSize = 131072;
  small.banked = true;
  small.flashId = {0xBF, 0xD6, 0x00, 0x01};
  small.restartSeconds = 1;
  sim::DriveConfig other = testing::DriveAt("E:\\");
  other.revision = "ZB11";
  auto machine = testing::MachineWith({small, other});
  sim::FirmwareSpec spec;
  spec.size = 131072;
  // The image carries revision ZA34, which the first drive must report after the flash.
  spec.identity = {"DVDRW", "18X18X12X", "ZA34", ""};
  const auto image = sim::BuildFirmware(spec);

  const fs::path file = TempFile("session.jsonl");
  testing::TestFacts facts;
  Session recorded;
  {
    // The recorder lives only inside this block, so it is destroyed before ReplayOpticalDrives
    // reads the file.
    RecordingOpticalDrives recorder(machine->simDrives(), machine->clock(), file);
    recorded = RunSession(machine->clock(), facts, recorder, image);
  }
  ASSERT_EQ(recorded.flashed, 1);
  EXPECT_EQ(recorded.revisions, (std::vector<std::string>{"ZA20", "ZB11"}));
  EXPECT_EQ(recorded.after, "ZA34");

  // The replay runs on its own fast clock with no simulated drives behind it; everything the
  // device sees comes from the file.
  SteadyClock fast(1000.0);
  ReplayOpticalDrives replay(file);
  const Session replayed = RunSession(fast, facts, replay, image);
  // An empty divergence together with zero remaining lines means every recorded call was asked
  // for, and in the same order.
  EXPECT_EQ(replay.divergence(), "");
  EXPECT_EQ(replay.remaining(), 0u);
  EXPECT_EQ(replayed.revisions, recorded.revisions);
  EXPECT_EQ(replayed.flashed, 1);
  EXPECT_EQ(replayed.after, "ZA34");

  // A program that does something else is caught at its first different call.
  ReplayOpticalDrives strict(file);
  atapi::AtapiDevice device(Services(fast, facts, strict));
  device.SelectDrive(0);
  // This replay sees an eject where the recording holds enumeration, so EjectTray returns 0 and
  // the divergence text names the first unmatched cdb in hex.
  EXPECT_EQ(device.EjectTray(), 0);
  EXPECT_NE(strict.divergence().find("command 1b00000002"), std::string::npos)
      << strict.divergence();
}

TEST(DriveTraffic, EachCommandLineCarriesTheWholeExchange) {
  sim::DriveConfig drive = testing::DriveAt("D:\\");
  auto machine = testing::MachineWith({drive});
  const fs::path file = TempFile("lines.jsonl");
  {
    RecordingOpticalDrives recorder(machine->simDrives(), machine->clock(), file);
    testing::TestFacts facts;
    atapi::AtapiDevice device(Services(machine->clock(), facts, recorder));
    device.SelectDrive(0);
    // The buffer is filled with 0x42, so the 16-byte write's data is recognisable in the log.
    std::fill_n(device.OutBuffer().begin(), 4096, std::uint8_t{0x42});
    device.WriteBuffer(0, 4096, 0);
    device.WriteBuffer(0, 16, 0);
  }
  std::ifstream in(file);
  std::vector<testing::Json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(testing::parseJson(line));
  // The first two lines are the "recording" header and the "roots" event; command lines follow.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0]["event"].string, "recording");
  EXPECT_EQ(lines[1]["event"].string, "roots");
  // Finds the first command whose cdb hex starts with the prefix; on a miss it adds a failure and
  // returns lines[0], so the checks after it run on some line instead of reading past the vector.
  const auto command = [&](const std::string& cdbPrefix) -> const testing::Json& {
    for (const auto& line : lines) {
      if (line["event"].string == "command" && line["cdb"].string.rfind(cdbPrefix, 0) == 0)
        return line;
    }
    ADD_FAILURE() << "no command " << cdbPrefix;
    return lines[0];
  };
  const testing::Json& inquiry = command("1200000060");
  EXPECT_EQ(inquiry["dir"].string, "in");
  EXPECT_EQ(inquiry["length"].number, 96);
  EXPECT_EQ(inquiry["transferred"].number, 96);
  EXPECT_EQ(inquiry["status"].number, 0);
  EXPECT_EQ(inquiry["data"].string.substr(0, 10), "058000325b");
  EXPECT_GE(inquiry["seconds"].number, 0.0);
  const testing::Json& tur = command("00");
  EXPECT_EQ(tur["status"].number, 2);
  EXPECT_EQ(tur["sense"].string.substr(0, 6), "700006");  // power-on unit attention
  // The 4096-byte write is logged with only a 16-hex-digit FNV-1a 64-bit hash in place of its
  // data, while the 16-byte write below keeps all of its data, 32 hex digits of 0x42.
  const testing::Json& large = command("3b050100000000100000");
  EXPECT_FALSE(large.has("data"));
  EXPECT_EQ(large["fnv1a64"].string.size(), 16u);
  const testing::Json& small = command("3b050100000000001000");
  EXPECT_EQ(small["data"].string, "42424242424242424242424242424242");
}

// A damaged or hand-edited recording may hold any number where a byte or a count belongs; each
// number that does not fit reads as zero, like a missing member, instead of wrapping around.
TEST(DriveTraffic, NumbersBeyondTheirFieldsReplayAsZero) {
  const fs::path file = TempFile("beyond.jsonl");
  // Each value overflows its field: 261 for a type, 257 for a port, -1 for a path, 2.5 for a
  // target, 1e300 for a lun, 258 for a status (which would wrap to 2 in a byte), -1 for a
  // transferred count, and 1e19 and 4294967298 (2^32 + 2) for OS errors.
  std::ofstream(file)
      << R"({"event":"roots","ok":true,"roots":["D:\\"]})"
         "\n"
      << R"({"event":"type","root":"D:\\","type":261})"
         "\n"
      << R"({"event":"open","root":"D:\\","handle":1,"error":0})"
         "\n"
      << R"({"event":"address","handle":1,"answer":"valid","port":257,"path":-1,"target":2.5,)"
      << R"("lun":1e300})"
         "\n"
      << R"({"event":"command","handle":1,"cdb":"000000000000000000000000","dir":"none",)"
      << R"("length":0,"ok":true,"status":258,"sense":"","transferred":-1,"os_error":1e19})"
         "\n"
      << R"({"event":"open","root":"D:\\","handle":0,"error":4294967298})"
         "\n";
  ReplayOpticalDrives replay(file);
  ASSERT_TRUE(replay.logicalDriveRoots());
  // The type 261 comes back as DriveType::Unknown.
  EXPECT_EQ(replay.driveType("D:\\"), DriveType::Unknown);
  OpenedDrive opened = replay.open("D:\\");
  ASSERT_TRUE(opened.handle);
  const auto address = opened.handle->queryAddress();
  ASSERT_TRUE(address);
  // Every address member was out of range, so the whole address equals a default ScsiAddress.
  EXPECT_EQ(address->address, ScsiAddress{});
  ScsiCommand command;
  const ScsiOutcome outcome = opened.handle->execute(command);
  EXPECT_EQ(outcome.scsiStatus, kStatusGood);
  EXPECT_EQ(outcome.transferred, 0u);
  EXPECT_EQ(outcome.osError, 0);
  // The second open's error 4294967298 gives osError 0, not the 2 that wrapping to 32 bits would
  // leave.
  EXPECT_EQ(replay.open("D:\\").osError, 0);
  EXPECT_EQ(replay.divergence(), "");
}

}  // namespace
}  // namespace zelkor::platform

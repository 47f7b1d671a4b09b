// zelkor-drives lists the drives with their flash facts and sends nothing that writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "drive_listing.h"
#include "platform/linux/linux_optical_drives.h"
#include "platform/linux/linux_platform.h"
#include "platform/recording_drives.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/json.h"
#include "tests/support/program_run.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

// Writes text to a file under the test temp directory and returns its absolute path, for use in
// the child program's options.
fs::path Write(const std::string& name, const std::string& text) {
  const fs::path file = fs::absolute(fs::path(::testing::TempDir()) / name);
  std::ofstream(file) << text;
  return file;
}

// A simulated machine with two drives. E has a long revision suffix, a flash id and banked flash;
// D has neither a readable flash id nor an extended identity.
const char* kMachine = R"(
[machine]
clock_scale = 100.0
[[drive]]
root = 'E:\'
revision = "ZA20"
long_revision_suffix = " 01"
flash_id = "EF 14 00 0E"
banked = true
[[drive]]
root = 'D:\'
flash_size = 131072
revision = "0A31"
flash_id_source = "none"
extended_inquiry = "none"
)";

TEST(DrivesTool, ListsEachDriveAndNeverWrites) {
  const fs::path machine = Write("drives-tool.toml", kMachine);
  const fs::path recording = fs::absolute(fs::path(::testing::TempDir()) / "drives-tool.jsonl");
  // The recording file is removed first, so the lines read below come only from this run.
  fs::remove(recording);
  RunOptions options;
  options.executable = DRIVES_TOOL_PATH;
  options.machine = machine;
  options.arguments = {"--json"};
  // ZELKOR_RECORD makes the program write each event, including every command block, as one JSON
  // line to the given path.
  options.environment["ZELKOR_RECORD"] = recording.string();
  const ProgramRun run = RunProgram(options);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Json listing = parseJson(run.output);
  EXPECT_EQ(listing["transport"].string, "pass-through");
  ASSERT_EQ(listing["drives"].array.size(), 2u);
  // D is listed first although the machine declares it second.
  const Json& d = listing["drives"][0];
  EXPECT_EQ(d["root"].string, "D:\\");
  EXPECT_EQ(d["revision"].string, "0A31");
  // flash_id_source and extended_inquiry set to "none" show up as JSON nulls.
  EXPECT_TRUE(d["flash_id"].type == Json::Type::Null);
  EXPECT_TRUE(d["extended_identity"].type == Json::Type::Null);
  const Json& e = listing["drives"][1];
  EXPECT_EQ(e["long_revision"].string, "ZA20 01");
  EXPECT_EQ(e["extended_identity"].string, "QUANDERO");
  EXPECT_EQ(e["flash_id"].string, "EF 14 00 0E");
  EXPECT_EQ(e["profile_record"].integer(), 76);
  EXPECT_TRUE(e["banked"].boolean);

  // Every command the listing sent only reads.
  std::ifstream in(recording);
  int commands = 0;
  for (std::string line; std::getline(in, line);) {
    const Json event = parseJson(line);
    // Only "command" events count. Their cdb is lower-case hex, and the allowed opcodes are 00,
    // 12, 4a, f3 and the df11 pair, none of which writes.
    if (event["event"].string != "command") continue;
    ++commands;
    const std::string opcode = event["cdb"].string.substr(0, 2);
    EXPECT_TRUE(opcode == "00" || opcode == "12" || opcode == "4a" || opcode == "f3" ||
                event["cdb"].string.substr(0, 4) == "df11")
        << event["cdb"].string;
  }
  // Requiring at least one command stops an empty recording from passing.
  EXPECT_GT(commands, 0);

  // The second run drops --json and the recording variable and checks the plain text form,
  // including the note for D's unreadable flash identity.
  options.arguments = {};
  options.environment.clear();
  const ProgramRun text = RunProgram(options);
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.output.find("2 drives (pass-through)"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("flash identity unreadable"), std::string::npos);
}

// On Linux a drive shows the kernel's host:channel:target:lun, as sysfs and lsscsi name it, so
// that a user can match the two; the program's own address, which counts only the hosts that
// carry drives, stands beside it where it differs. The same holds while the traffic is recorded.
TEST(DrivesTool, ALinuxDriveShowsTheKernelAddress) {
  FakeSysfs fake(fs::path(::testing::TempDir()) / "drives-tool-sysfs");
  fake.addDevice("sr0", "1:0:0:0", "5");  // the secondary IDE channel: SCSI host 1
  fake.addNode("sr0");
  fake.addDevice("sr1", "4:0:1:0", "5");
  fake.addNode("sr1");
  platform::LinuxOpticalDrives linuxDrives(fake.sysfs(), fake.dev());
  const auto machine = platform::MakeLinuxPlatform();
  // The recording wrapper must report the same addresses as the drives it wraps, so the loop
  // checks both the plain and the wrapped drives.
  platform::RecordingOpticalDrives recorded(linuxDrives, machine->clock(),
                                            fake.sysfs().parent_path() / "traffic.jsonl");

  for (platform::OpticalDrives* drives : {static_cast<platform::OpticalDrives*>(&linuxDrives),
                                          static_cast<platform::OpticalDrives*>(&recorded)}) {
    SCOPED_TRACE(drives == &recorded ? "recorded" : "plain");
    atapi::DeviceServices services = atapi::DeviceServices::Of(*machine);
    services.drives = drives;
    std::ostringstream text;
    // false selects text output, and true selects JSON below.
    drives::ListDrives(services, false, text);
    // Host 1 becomes program adapter 0 and host 4 becomes program adapter 1, since only the hosts
    // that carry drives are counted.
    EXPECT_NE(text.str().find("2 drives (pass-through)\n"
                              "[0] sr0  address 1:0:0:0  (program address 0:0:0:0)\n"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("[1] sr1  address 4:0:1:0  (program address 1:0:1:0)\n"),
              std::string::npos)
        << text.str();

    std::ostringstream json;
    drives::ListDrives(services, true, json);
    const Json listing = parseJson(json.str());
    ASSERT_EQ(listing["drives"].array.size(), 2u) << json.str();
    const Json& sr0 = listing["drives"][0];
    EXPECT_EQ(sr0["root"].string, "sr0");
    // The kernel address appears as adapter, path, target and lun; program_address holds the
    // renumbered adapter.
    EXPECT_EQ(sr0["address"]["adapter"].integer(), 1);
    EXPECT_EQ(sr0["address"]["path"].integer(), 0);
    EXPECT_EQ(sr0["address"]["target"].integer(), 0);
    EXPECT_EQ(sr0["address"]["lun"].integer(), 0);
    EXPECT_EQ(sr0["program_address"]["adapter"].integer(), 0);
    const Json& sr1 = listing["drives"][1];
    EXPECT_EQ(sr1["address"]["adapter"].integer(), 4);
    EXPECT_EQ(sr1["address"]["target"].integer(), 1);
    EXPECT_EQ(sr1["program_address"]["adapter"].integer(), 1);
  }
}

}  // namespace
}  // namespace zelkor::testing

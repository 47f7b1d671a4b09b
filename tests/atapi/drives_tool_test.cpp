// zelkor-drives lists the drives with their flash facts and sends nothing that writes.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/json.h"
#include "tests/support/program_run.h"

namespace zelkor::testing {
namespace {

namespace fs = std::filesystem;

fs::path Write(const std::string& name, const std::string& text) {
  const fs::path file = fs::absolute(fs::path(::testing::TempDir()) / name);
  std::ofstream(file) << text;
  return file;
}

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
  fs::remove(recording);
  RunOptions options;
  options.executable = DRIVES_TOOL_PATH;
  options.machine = machine;
  options.arguments = {"--json"};
  options.environment["ZELKOR_RECORD"] = recording.string();
  const ProgramRun run = RunProgram(options);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Json listing = parseJson(run.output);
  EXPECT_EQ(listing["transport"].string, "pass-through");
  ASSERT_EQ(listing["drives"].array.size(), 2u);
  const Json& d = listing["drives"][0];
  EXPECT_EQ(d["root"].string, "D:\\");
  EXPECT_EQ(d["revision"].string, "0A31");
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
    if (event["event"].string != "command") continue;
    ++commands;
    const std::string opcode = event["cdb"].string.substr(0, 2);
    EXPECT_TRUE(opcode == "00" || opcode == "12" || opcode == "4a" || opcode == "f3" ||
                event["cdb"].string.substr(0, 4) == "df11")
        << event["cdb"].string;
  }
  EXPECT_GT(commands, 0);

  options.arguments = {};
  options.environment.clear();
  const ProgramRun text = RunProgram(options);
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.output.find("2 drives (pass-through)"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("flash identity unreadable"), std::string::npos);
}

}  // namespace
}  // namespace zelkor::testing

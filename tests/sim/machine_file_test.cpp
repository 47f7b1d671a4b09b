#include "sim/machine_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim/simulated_machine.h"

namespace zelkor::sim {
namespace {

class MachineFileTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& text) {
    const auto file =
        std::filesystem::path(::testing::TempDir()) /
        (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".toml");
    std::ofstream(file) << text;
    return file;
  }
  // The message of the error that loading `text` raises.
  std::string ErrorOf(const std::string& text) {
    try {
      LoadMachineFile(Write(text));
    } catch (const MachineFileError& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(MachineFileTest, TheAnnotatedExampleSetsEveryFact) {
  const MachineConfig config = LoadMachineFile("examples/machines/desktop.toml");
  EXPECT_EQ(config.name, "Desktop PC");
  EXPECT_EQ(config.os.family, platform::OsFamily::WinNT);
  EXPECT_TRUE(config.user.administrator);
  EXPECT_EQ(config.power.status.batteryFlag, platform::PowerStatus::kNoBattery);
  EXPECT_EQ(config.store.systemDirectory, "C:\\WINDOWS\\system32");
}

TEST_F(MachineFileTest, FactsReachThePlatformServices) {
  auto machine = LoadSimulatedMachine(Write(R"(
[machine]
clock_scale = 1000.0
performance_counter = false
[os]
family = "9x"
[power]
ac = "offline"
battery = "critical"
percent = 3
[[store.registry]]
key = 'SOFTWARE\Vendor'
name = "Count"
number = 7
)"));
  EXPECT_EQ(machine->systemFacts().family(), platform::OsFamily::Win9x);
  EXPECT_FALSE(machine->clock().hasPerformanceCounter());
  const auto power = machine->power().query();
  ASSERT_TRUE(power);
  EXPECT_EQ(power->acLineStatus, platform::PowerStatus::kAcOffline);
  EXPECT_EQ(power->batteryFlag, platform::PowerStatus::kBatteryCritical);
  EXPECT_EQ(machine->store().readValue("software\\VENDOR", "count"),
            platform::RegistryValue(std::uint32_t{7}));
}

TEST_F(MachineFileTest, ErrorsNameTheFileLineAndKey) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"[os]\nfamily = \"nt\"\nfamly = \"9x\"\n", "line 3: unknown key \"os.famly\""},
      {"[os]\nwow64 = 1\n", "line 2: key \"os.wow64\" must be true or false"},
      {"[os]\nfamily = \"xp\"\n", "line 2: key \"os.family\" must be one of \"nt\", \"9x\""},
      {"[power]\npercent = 101\n", "line 2: key \"power.percent\" must lie between 0 and 100"},
      {"[machine]\nclock_scale = 0\n", "key \"machine.clock_scale\" must lie between"},
      {"[drives]\n", "line 1: unknown key \"drives\""},
      {"[os\nfamily = \"nt\"\n", "line 1:"},
      {"[[store.registry]]\nkey = 'A'\nname = \"x\"\n",
       "table \"store.registry[0]\" needs exactly one of \"text\" and \"number\""},
  };
  for (const Case& c : cases) {
    const std::string message = ErrorOf(c.text);
    EXPECT_NE(message.find("machine file "), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " gave: " << message;
  }
}

TEST_F(MachineFileTest, AMissingFileIsAClearError) {
  try {
    LoadMachineFile("no/such/machine.toml");
    FAIL() << "no error";
  } catch (const MachineFileError& error) {
    EXPECT_NE(std::string(error.what()).find("no/such/machine.toml"), std::string::npos);
  }
}

}  // namespace
}  // namespace zelkor::sim

/*
 * Checks the simulated system store. Machine paths map under a sandbox directory. A store with no
 * sandbox makes its own directory, which is gone once the store is destroyed. Services and
 * registry values are checked against their rules, and a store given a sandbox keeps registry
 * values and files for the next store opened on it. The persistence tests open the second store
 * only after the first has left its scope, so the second sees only what the first left in the
 * sandbox.
 */
#include "sim/sim_system_store.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelkor::sim {
namespace {

TEST(SimSystemStore, MachinePathsStayInsideTheSandbox) {
  StoreConfig config;
  config.sandbox = std::filesystem::path(::testing::TempDir()) / "zelkor-store-sandbox";
  SimSystemStore store(config);
  // The drive letter becomes a folder named "C", and each backslash-separated part becomes a
  // subfolder below it.
  EXPECT_EQ(store.hostPath("C:\\WINDOWS\\system32\\drivers\\x.sys"),
            *config.sandbox / "C" / "WINDOWS" / "system32" / "drivers" / "x.sys");
  // The ".." parts cannot climb above the drive folder, so this path resolves to C/etc/passwd
  // inside the sandbox.
  EXPECT_EQ(store.hostPath("C:\\..\\..\\etc\\passwd"), *config.sandbox / "C" / "etc" / "passwd");
}

TEST(SimSystemStore, PrivateSandboxIsRemovedAtTheEnd) {
  std::filesystem::path sandbox;
  {
    // StoreConfig{} names no sandbox, so the store makes a private one; its path is kept beyond
    // the scope so it can be checked after destruction.
    SimSystemStore store(StoreConfig{});
    sandbox = store.sandbox();
    EXPECT_TRUE(std::filesystem::is_directory(sandbox));
  }
  EXPECT_FALSE(std::filesystem::exists(sandbox));
}

TEST(SimSystemStore, ServicesNeedTheManager) {
  StoreConfig config;
  SimSystemStore store(config);
  platform::ServiceEntry entry{"zdrv", "Driver", "System32\\Drivers\\zdrv.sys"};
  EXPECT_TRUE(store.createService(entry));
  EXPECT_FALSE(store.createService(entry)) << "a second create of the same service fails";
  // Service names match regardless of case: the service was created as "zdrv" and is started as
  // "ZDRV".
  EXPECT_TRUE(store.startService("ZDRV"));
  EXPECT_EQ(store.findService("zdrv")->state, platform::ServiceState::Running);

  // This is the same config with the service manager turned off, so creating a service fails even
  // in a fresh store.
  config.serviceManager = false;
  SimSystemStore closed(config);
  EXPECT_FALSE(closed.createService(entry));
}

TEST(SimSystemStore, RegistryWritesNeedAnExistingKey) {
  SimSystemStore store(StoreConfig{});
  // A write fails until its key exists. createKey accepts a leading backslash, and later lookups
  // ignore the case of both key and value names.
  EXPECT_FALSE(store.writeValue("SOFTWARE\\X", "v", std::string("a")));
  EXPECT_TRUE(store.createKey("\\SOFTWARE\\X"));
  EXPECT_TRUE(store.writeValue("software\\x", "v", std::string("a")));
  EXPECT_EQ(store.readValue("SOFTWARE\\X", "V"), platform::RegistryValue(std::string("a")));
  EXPECT_TRUE(store.deleteValue("SOFTWARE\\X", "v"));
  EXPECT_FALSE(store.readValue("SOFTWARE\\X", "v"));
}

// A machine whose sandbox is given keeps its registry from one run to the next, as a real
// machine does; one with a private sandbox starts from its machine file every time.
TEST(SimSystemStore, AGivenSandboxKeepsTheRegistryBetweenRuns) {
  const auto sandbox = std::filesystem::path(::testing::TempDir()) / "zelkor-store-kept";
  std::filesystem::remove_all(sandbox);
  StoreConfig config;
  config.sandbox = sandbox;
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  {
    SimSystemStore first(config);
    ASSERT_TRUE(first.createKey(key));
    ASSERT_TRUE(first.writeValue(key, "OVFWUpdate", std::string("\"C:\\z.exe\" /OVCHECK 0 ZA36")));
    ASSERT_TRUE(first.writeValue(key, "Gone", std::uint32_t{7}));
    // A value written and then deleted in the first run must not come back in the second run.
    ASSERT_TRUE(first.deleteValue(key, "Gone"));
  }
  SimSystemStore second(config);
  EXPECT_EQ(second.readValue(key, "ovfwupdate"),
            platform::RegistryValue(std::string("\"C:\\z.exe\" /OVCHECK 0 ZA36")));
  EXPECT_FALSE(second.readValue(key, "Gone"));

  // A private sandbox starts empty, so the key kept in the named sandbox is not there.
  SimSystemStore privateOne(StoreConfig{});
  EXPECT_FALSE(privateOne.keyExists(key));
}

// The machine's starting files: placed at start, with the drivers folder every system directory
// has; a given sandbox keeps what an earlier run put in their place.
TEST(SimSystemStore, StartingFilesArePlacedUnlessAnEarlierRunLeftOne) {
  const auto sandbox = std::filesystem::path(::testing::TempDir()) / "zelkor-store-files";
  std::filesystem::remove_all(sandbox);
  StoreConfig config;
  config.sandbox = sandbox;
  config.files.push_back({"C:\\WINDOWS\\system32\\ntport.dll", 65535});
  const std::string path = "C:\\WINDOWS\\system32\\ntport.dll";
  {
    SimSystemStore first(config);
    EXPECT_TRUE(std::filesystem::is_directory(first.hostPath("C:\\WINDOWS\\system32\\drivers")));
    EXPECT_EQ(std::filesystem::file_size(first.hostPath(path)), 65535u);
    // The file now holds the 9 bytes of "rewritten"; the second store must keep them rather than
    // place the 65535-byte starting file again.
    std::ofstream(first.hostPath(path), std::ios::trunc) << "rewritten";
  }
  SimSystemStore second(config);
  EXPECT_EQ(std::filesystem::file_size(second.hostPath(path)), 9u);
}

}  // namespace
}  // namespace zelkor::sim

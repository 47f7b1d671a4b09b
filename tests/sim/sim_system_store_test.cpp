#include "sim/sim_system_store.h"

#include <gtest/gtest.h>

namespace zelkor::sim {
namespace {

TEST(SimSystemStore, MachinePathsStayInsideTheSandbox) {
  StoreConfig config;
  config.sandbox = std::filesystem::path(::testing::TempDir()) / "zelkor-store-sandbox";
  SimSystemStore store(config);
  EXPECT_EQ(store.hostPath("C:\\WINDOWS\\system32\\drivers\\x.sys"),
            *config.sandbox / "C" / "WINDOWS" / "system32" / "drivers" / "x.sys");
  EXPECT_EQ(store.hostPath("C:\\..\\..\\etc\\passwd"), *config.sandbox / "C" / "etc" / "passwd");
}

TEST(SimSystemStore, PrivateSandboxIsRemovedAtTheEnd) {
  std::filesystem::path sandbox;
  {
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
  EXPECT_TRUE(store.startService("ZDRV"));
  EXPECT_EQ(store.findService("zdrv")->state, platform::ServiceState::Running);

  config.serviceManager = false;
  SimSystemStore closed(config);
  EXPECT_FALSE(closed.createService(entry));
}

TEST(SimSystemStore, RegistryWritesNeedAnExistingKey) {
  SimSystemStore store(StoreConfig{});
  EXPECT_FALSE(store.writeValue("SOFTWARE\\X", "v", std::string("a")));
  EXPECT_TRUE(store.createKey("\\SOFTWARE\\X"));
  EXPECT_TRUE(store.writeValue("software\\x", "v", std::string("a")));
  EXPECT_EQ(store.readValue("SOFTWARE\\X", "V"), platform::RegistryValue(std::string("a")));
  EXPECT_TRUE(store.deleteValue("SOFTWARE\\X", "v"));
  EXPECT_FALSE(store.readValue("SOFTWARE\\X", "v"));
}

}  // namespace
}  // namespace zelkor::sim

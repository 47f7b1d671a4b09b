#include "platform/linux/linux_system_store.h"

#include <gtest/gtest.h>

namespace zelkor::platform {
namespace {

TEST(LinuxSystemStore, RegistrySurvivesARestartOfTheProgram) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "zelkor-linux-store";
  std::filesystem::remove_all(folder);
  {
    LinuxSystemStore store(folder / "state", folder / "data");
    ASSERT_TRUE(store.createKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
    ASSERT_TRUE(store.writeValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                 "Name=With\\Odd\nChars", std::string("/usr/bin/x /A 1 = 2")));
    ASSERT_TRUE(store.createKey("SYSTEM\\S"));
    ASSERT_TRUE(store.writeValue("SYSTEM\\S", "Start", std::uint32_t{2}));
  }
  LinuxSystemStore again(folder / "state", folder / "data");
  EXPECT_EQ(again.readValue("software\\microsoft\\windows\\currentversion\\runonce",
                            "name=with\\odd\nchars"),
            RegistryValue(std::string("/usr/bin/x /A 1 = 2")));
  EXPECT_EQ(again.readValue("SYSTEM\\S", "Start"), RegistryValue(std::uint32_t{2}));
  EXPECT_FALSE(again.serviceManagerAvailable());
}

}  // namespace
}  // namespace zelkor::platform

// The wizard's run-once entry: the command it registers and how it is written to the store.
#include "app/run_once_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/own_program_path.h"

namespace zelkor::app {
namespace {

// A store that can refuse to open a key and remembers every value written.
class FakeStore final : public platform::SystemStore {
 public:
  // `opens` decides both whether a key exists and whether createKey succeeds.
  bool opens = true;
  // Counts createKey calls, whether or not they succeed.
  int keysOpened = 0;
  // Keyed by key path and value name, so writing the same name again replaces the earlier value.
  std::map<std::pair<std::string, std::string>, platform::RegistryValue> values;
  int writes = 0;

  bool keyExists(std::string_view) const override { return opens; }
  bool createKey(std::string_view) override {
    ++keysOpened;
    return opens;
  }
  std::optional<platform::RegistryValue> readValue(std::string_view key,
                                                   std::string_view name) const override {
    const auto it = values.find({std::string(key), std::string(name)});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool writeValue(std::string_view key, std::string_view name,
                  const platform::RegistryValue& value) override {
    ++writes;
    values[{std::string(key), std::string(name)}] = value;
    return true;
  }
  // The service and path calls refuse or return empty.
  bool deleteValue(std::string_view, std::string_view) override { return false; }
  bool serviceManagerAvailable() const override { return false; }
  std::optional<platform::ServiceEntry> findService(std::string_view) const override {
    return std::nullopt;
  }
  bool createService(const platform::ServiceEntry&) override { return false; }
  bool startService(std::string_view) override { return false; }
  bool stopService(std::string_view) override { return false; }
  std::string systemDirectory() const override { return {}; }
  std::string tempDirectory() const override { return {}; }
  std::filesystem::path hostPath(std::string_view) const override { return {}; }
};

TEST(RunOnceEntry, TheCommandQuotesTheProgramSoABlankCannotNameAnotherOne) {
  struct Case {
    std::string path;
    int position;
    std::string revision;
    std::string command;
  };
  // Each case checks that the whole path is quoted and followed by /OVCHECK, the position and the
  // revision, with or without blanks in the path.
  const Case cases[] = {
      {"/opt/zelkor/zelkor-DU34", 0, "ZA36", "\"/opt/zelkor/zelkor-DU34\" /OVCHECK 0 ZA36"},
      {"/home/lab user/Firmware Update/zelkor", 2, "DU34",
       "\"/home/lab user/Firmware Update/zelkor\" /OVCHECK 2 DU34"},
      {"C:\\Program Files\\Zelkor\\zelkor.exe", 11, "Z1.07",
       "\"C:\\Program Files\\Zelkor\\zelkor.exe\" /OVCHECK 11 Z1.07"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecheckCommand(c.path, c.position, c.revision), c.command) << c.path;
}

TEST(RunOnceEntry, IsWrittenUnderTheRunOnceKeyAndEachWriteReplacesTheLast) {
  FakeStore store;
  EXPECT_TRUE(WriteRunOnceEntry(store, "\"/opt/z\" /OVCHECK 0 ZA36"));
  EXPECT_TRUE(WriteRunOnceEntry(store, "\"/opt/z\" /OVCHECK 1 ZA36"));
  // Two writes leave one value, because both use the same key and name.
  ASSERT_EQ(store.values.size(), 1u);
  // The entry is read back under this exact key path and value name.
  const auto value =
      store.readValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "OVFWUpdate");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(std::get<std::string>(*value), "\"/opt/z\" /OVCHECK 1 ZA36");
}

TEST(RunOnceEntry, NothingIsWrittenWhenTheKeyDoesNotOpen) {
  FakeStore store;
  store.opens = false;
  EXPECT_FALSE(WriteRunOnceEntry(store, "\"/opt/z\" /OVCHECK 0 ZA36"));
  // One attempt to open the key is made, and no value is written after it fails.
  EXPECT_EQ(store.keysOpened, 1);
  EXPECT_EQ(store.writes, 0);
}

TEST(OwnProgramPath, IsTheRunningExecutablesAbsolutePath) {
  const std::filesystem::path path = OwnProgramPath();
  EXPECT_TRUE(path.is_absolute()) << path;
#ifdef _WIN32
  // The path must end in the test binary's own file name.
  EXPECT_EQ(path.filename(), "app_tests.exe");
#else
  EXPECT_EQ(path.filename(), "app_tests");
  // Off Windows the path must name the same file as /proc/self/exe.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
#endif
}

}  // namespace
}  // namespace zelkor::app

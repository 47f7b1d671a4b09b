// The Windows registry and service manager through the store, with names of the test's own that
// it removes again, and the system's directories.
#include "platform/windows/windows_system_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/windows_service_manager.h"

namespace zelkor::platform {
namespace {

std::string OwnName(const char* what) {
  return std::string("ZelkorTest") + what + std::to_string(GetCurrentProcessId());
}

TEST(WindowsSystemStore, TheRunOnceValueIsWrittenQuotedReadBackAndRemoved) {
  WindowsSystemStore store;
  const std::string name = OwnName("RunOnce");
  // A path with blanks: only the quotes keep the system from starting "C:\Program".
  const std::string command = R"("C:\Program Files\Zelkor\zelkor-DU34.exe" /OVCHECK 0 DU34)";
  ASSERT_TRUE(store.createKey(kRunOnceKey));
  EXPECT_TRUE(store.keyExists("\\software\\microsoft\\windows\\currentversion\\runonce"));
  ASSERT_TRUE(store.writeValue(kRunOnceKey, name, command));
  EXPECT_EQ(store.readValue(kRunOnceKey, name), RegistryValue(command));

  // As the system reads it: a plain string value.
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(kRunOnceKey).c_str(), 0, KEY_QUERY_VALUE, &key),
      ERROR_SUCCESS);
  char data[512] = {};
  DWORD type = 0;
  DWORD size = sizeof(data);
  EXPECT_EQ(
      RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(std::string(data), command);

  EXPECT_TRUE(store.deleteValue(kRunOnceKey, name));
  EXPECT_EQ(store.readValue(kRunOnceKey, name), std::nullopt);
  EXPECT_TRUE(store.deleteValue(kRunOnceKey, name));  // nothing left to remove
}

TEST(WindowsSystemStore, NumbersAndMissingKeys) {
  WindowsSystemStore store;
  const std::string key = "SOFTWARE\\" + OwnName("Key");
  EXPECT_FALSE(store.keyExists(key));
  EXPECT_FALSE(store.writeValue(key, "Start", std::uint32_t(3)));  // the key is not created
  EXPECT_EQ(store.readValue(key, "Start"), std::nullopt);
  ASSERT_TRUE(store.createKey(key));
  EXPECT_TRUE(store.writeValue(key, "Start", std::uint32_t(0xFFFFFFFF)));
  EXPECT_EQ(store.readValue(key, "Start"), RegistryValue(std::uint32_t(0xFFFFFFFF)));
  EXPECT_TRUE(store.writeValue(key, "Start", std::string()));  // replaced, by an empty text
  EXPECT_EQ(store.readValue(key, "Start"), RegistryValue(std::string()));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()), ERROR_SUCCESS);
}

TEST(WindowsSystemStore, AKernelServiceIsCreatedOnceAndFoundAsRegistered) {
  WindowsSystemStore store;
  ASSERT_TRUE(store.serviceManagerAvailable());
  ServiceEntry entry;
  entry.name = OwnName("Service");
  entry.displayName = "Zelkor test driver";
  entry.binaryPath = "System32\\Drivers\\zelkortest.sys";
  entry.startType = ServiceStartType::OnDemand;
  entry.errorControl = 1;
  EXPECT_EQ(store.findService(entry.name), std::nullopt);
  ASSERT_TRUE(store.createService(entry));
  EXPECT_FALSE(store.createService(entry));
  const std::optional<ServiceEntry> found = store.findService(entry.name);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, entry.name);
  EXPECT_EQ(found->displayName, entry.displayName);
  EXPECT_EQ(found->startType, ServiceStartType::OnDemand);
  EXPECT_EQ(found->errorControl, 1u);
  EXPECT_EQ(found->state, ServiceState::Stopped);
  // The manager may store the path in its own form; the file name stays.
  EXPECT_NE(found->binaryPath.find("zelkortest.sys"), std::string::npos) << found->binaryPath;
  EXPECT_TRUE(store.stopService(entry.name));  // not running: nothing to stop
  EXPECT_TRUE(DeleteKernelService(entry.name));
  EXPECT_FALSE(store.startService(entry.name));
}

TEST(WindowsSystemStore, TheSystemDirectoriesExist) {
  const WindowsSystemStore store;
  const std::string system = store.systemDirectory();
  ASSERT_GT(system.size(), 3u);
  EXPECT_EQ(system[1], ':');
  EXPECT_NE(system.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_directory(store.hostPath(system)));
  const std::string temp = store.tempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_directory(store.hostPath(temp)));
}

}  // namespace
}  // namespace zelkor::platform

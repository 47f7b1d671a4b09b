#include "sim/machine_file.h"

namespace zelkor::sim {

namespace {

using platform::PowerStatus;

void ReadMachine(TableReader& table, MachineConfig& config) {
  if (auto name = table.string("name")) config.name = *name;
  if (auto scale = table.number("clock_scale", 0.001, 1'000'000.0)) config.clock.scale = *scale;
  if (auto counter = table.boolean("performance_counter")) {
    config.clock.performanceCounter = *counter;
  }
  table.finish();
}

void ReadOs(TableReader& table, OsConfig& os) {
  if (auto family = table.choice<platform::OsFamily>(
          "family", {{"nt", platform::OsFamily::WinNT}, {"9x", platform::OsFamily::Win9x}})) {
    os.family = *family;
  }
  if (auto wow64 = table.boolean("wow64")) os.wow64 = *wow64;
  if (auto query = table.boolean("wow64_query")) os.wow64Query = *query;
  table.finish();
}

void ReadUser(TableReader& table, UserConfig& user) {
  if (auto v = table.boolean("administrator")) user.administrator = *v;
  if (auto v = table.boolean("membership_functions")) user.membershipFunctions = *v;
  if (auto v = table.boolean("membership_query")) user.membershipQuery = *v;
  if (auto v = table.boolean("token_access")) user.tokenAccess = *v;
  if (auto v = table.boolean("shutdown_privilege")) user.shutdownPrivilege = *v;
  table.finish();
}

void ReadRestart(TableReader& table, RestartConfig& restart) {
  if (auto v = table.boolean("accept")) restart.accept = *v;
  table.finish();
}

void ReadPower(TableReader& table, PowerConfig& power) {
  if (auto v = table.boolean("query")) power.queryWorks = *v;
  if (auto ac = table.choice<std::uint8_t>("ac", {{"online", PowerStatus::kAcOnline},
                                                  {"offline", PowerStatus::kAcOffline},
                                                  {"unknown", PowerStatus::kAcUnknown}})) {
    power.status.acLineStatus = *ac;
  }
  if (auto battery =
          table.choice<std::uint8_t>("battery", {{"high", PowerStatus::kBatteryHigh},
                                                 {"low", PowerStatus::kBatteryLow},
                                                 {"critical", PowerStatus::kBatteryCritical},
                                                 {"charging", PowerStatus::kBatteryCharging},
                                                 {"none", PowerStatus::kNoBattery},
                                                 {"unknown", PowerStatus::kBatteryUnknown}})) {
    power.status.batteryFlag = *battery;
  }
  if (auto percent = table.integer("percent", 0, 100)) {
    power.status.batteryLifePercent = static_cast<std::uint8_t>(*percent);
  }
  table.finish();
}

void ReadRegistryEntry(TableReader& table, StoreConfig& store) {
  RegistryEntry entry;
  auto key = table.string("key");
  auto name = table.string("name");
  if (!key) table.failTable("needs a \"key\"");
  if (!name) table.failTable("needs a \"name\"");
  entry.key = *key;
  entry.name = *name;
  auto text = table.string("text");
  auto number = table.integer("number", 0, 0xFFFFFFFF);
  if (text.has_value() == number.has_value()) {
    table.failTable("needs exactly one of \"text\" and \"number\"");
  }
  if (text) {
    entry.value = *text;
  } else {
    entry.value = static_cast<std::uint32_t>(*number);
  }
  table.finish();
  store.registry.push_back(std::move(entry));
}

void ReadService(TableReader& table, StoreConfig& store) {
  platform::ServiceEntry service;
  auto name = table.string("name");
  if (!name) table.failTable("needs a \"name\"");
  service.name = *name;
  if (auto v = table.string("display_name")) service.displayName = *v;
  if (auto v = table.string("binary_path")) service.binaryPath = *v;
  if (auto v = table.boolean("running")) {
    service.state = *v ? platform::ServiceState::Running : platform::ServiceState::Stopped;
  }
  table.finish();
  store.services.push_back(std::move(service));
}

void ReadStore(TableReader& table, StoreConfig& store) {
  if (auto v = table.string("system_directory")) store.systemDirectory = *v;
  if (auto v = table.string("temp_directory")) store.tempDirectory = *v;
  if (auto v = table.string("sandbox")) {
    std::filesystem::path sandbox(*v);
    // A relative sandbox lies beside the machine file, so the file can be moved with it.
    if (sandbox.is_relative()) sandbox = table.file().parent_path() / sandbox;
    store.sandbox = sandbox;
  }
  if (auto v = table.boolean("service_manager")) store.serviceManager = *v;
  for (TableReader& entry : table.tables("registry")) ReadRegistryEntry(entry, store);
  for (TableReader& service : table.tables("service")) ReadService(service, store);
  table.finish();
}

}  // namespace

MachineConfig LoadMachineFile(const std::filesystem::path& file) {
  MachineFileParser parser(file);
  TableReader root = parser.root();
  MachineConfig config;
  if (auto t = root.table("machine")) ReadMachine(*t, config);
  if (auto t = root.table("os")) ReadOs(*t, config.os);
  if (auto t = root.table("user")) ReadUser(*t, config.user);
  if (auto t = root.table("restart")) ReadRestart(*t, config.restart);
  if (auto t = root.table("power")) ReadPower(*t, config.power);
  if (auto t = root.table("store")) ReadStore(*t, config.store);
  root.finish();
  return config;
}

}  // namespace zelkor::sim

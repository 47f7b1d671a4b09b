/*
 * Loads setupapi.dll and cfgmgr32.dll once, when the object is made, and looks up every function
 * it uses into an Entries record that holds null for anything missing. Each operation first checks
 * the group of entries it needs and otherwise returns nullopt or false without calling into the
 * system. Device information sets are held by DeviceSet, so every return, early or late, destroys
 * them. presentDevices reads the properties of every present device; allocatedIo walks the I/O
 * descriptors of one node's allocated configuration; cdromDevices and removeDevice walk the
 * present devices of the CD-ROM interface; reenumerate locates a node and re-enumerates it.
 */
#include "platform/windows/windows_device_manager.h"

#include <windows.h>

// After windows.h, which they build on.
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace zelkor::platform {

namespace {

// The CD-ROM device interface class.
constexpr GUID kCdromInterface = {
    0x53f56308, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// Device property texts are read into buffers of this size.
constexpr DWORD kPropertyBytes = 1024;

// Gives null for a library that failed to load, so a missing library leaves all its entries null;
// the detour through void* turns the untyped FARPROC into the typed pointer.
template <typename Entry>
Entry Resolve(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

// Module handles plus one typed pointer per system function; a pointer stays null when its library
// or its export is missing.
struct WindowsDeviceManager::Entries {
  HMODULE setup = nullptr;
  HMODULE config = nullptr;

  decltype(&::SetupDiGetClassDevsA) getClassDevs = nullptr;
  decltype(&::SetupDiEnumDeviceInfo) enumDeviceInfo = nullptr;
  decltype(&::SetupDiDestroyDeviceInfoList) destroyList = nullptr;
  decltype(&::SetupDiGetDeviceRegistryPropertyA) getProperty = nullptr;
  decltype(&::SetupDiGetDeviceInstanceIdA) getInstanceId = nullptr;
  decltype(&::SetupDiSetClassInstallParamsA) setInstallParams = nullptr;
  decltype(&::SetupDiCallClassInstaller) callClassInstaller = nullptr;
  decltype(&::CM_Get_Device_IDA) getDeviceId = nullptr;
  decltype(&::CM_Locate_DevNodeA) locateNode = nullptr;
  decltype(&::CM_Reenumerate_DevNode) reenumerateNode = nullptr;

  decltype(&::CM_Get_First_Log_Conf) firstLogConf = nullptr;
  decltype(&::CM_Get_Next_Res_Des) nextResDes = nullptr;
  decltype(&::CM_Get_Res_Des_Data_Size) resDesDataSize = nullptr;
  decltype(&::CM_Get_Res_Des_Data) resDesData = nullptr;
  decltype(&::CM_Free_Res_Des_Handle) freeResDes = nullptr;
  decltype(&::CM_Free_Log_Conf_Handle) freeLogConf = nullptr;

  // True only when all ten device functions resolved; every operation tests this before it calls
  // any of them.
  bool devices() const {
    return getClassDevs && enumDeviceInfo && destroyList && getProperty && getInstanceId &&
           setInstallParams && callClassInstaller && getDeviceId && locateNode && reenumerateNode;
  }
  // The six functions that only allocatedIo needs to walk resource descriptors.
  bool resources() const {
    return firstLogConf && nextResDes && resDesDataSize && resDesData && freeResDes && freeLogConf;
  }

  // The device node of an instance identifier; none when the system does not know it.
  std::optional<DEVINST> locate(std::string_view instanceId) const {
    // Copied because a string_view need not end in a zero and the system function takes a C
    // string.
    std::string id(instanceId);
    DEVINST node = 0;
    if (locateNode(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return std::nullopt;
    return node;
  }
};

namespace {

// An information set, destroyed with its owner.
class DeviceSet {
 public:
  // Takes the destroy function because it is resolved at run time; a set that came back as
  // INVALID_HANDLE_VALUE is held but never destroyed.
  DeviceSet(decltype(&::SetupDiDestroyDeviceInfoList) destroy, HDEVINFO set)
      : destroy_(destroy), set_(set) {}
  ~DeviceSet() {
    if (valid()) destroy_(set_);
  }
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;
  bool valid() const { return set_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return set_; }

 private:
  decltype(&::SetupDiDestroyDeviceInfoList) destroy_;
  HDEVINFO set_;
};

}  // namespace

// A failed load leaves its handle null, Resolve then gives null for each of its functions, and
// available() reports false.
WindowsDeviceManager::WindowsDeviceManager() : entries_(std::make_unique<Entries>()) {
  Entries& e = *entries_;
  e.setup = ::LoadLibraryA("setupapi.dll");
  e.config = ::LoadLibraryA("cfgmgr32.dll");
  e.getClassDevs = Resolve<decltype(e.getClassDevs)>(e.setup, "SetupDiGetClassDevsA");
  e.enumDeviceInfo = Resolve<decltype(e.enumDeviceInfo)>(e.setup, "SetupDiEnumDeviceInfo");
  e.destroyList = Resolve<decltype(e.destroyList)>(e.setup, "SetupDiDestroyDeviceInfoList");
  e.getProperty = Resolve<decltype(e.getProperty)>(e.setup, "SetupDiGetDeviceRegistryPropertyA");
  e.getInstanceId = Resolve<decltype(e.getInstanceId)>(e.setup, "SetupDiGetDeviceInstanceIdA");
  e.setInstallParams =
      Resolve<decltype(e.setInstallParams)>(e.setup, "SetupDiSetClassInstallParamsA");
  e.callClassInstaller =
      Resolve<decltype(e.callClassInstaller)>(e.setup, "SetupDiCallClassInstaller");
  e.getDeviceId = Resolve<decltype(e.getDeviceId)>(e.config, "CM_Get_Device_IDA");
  e.locateNode = Resolve<decltype(e.locateNode)>(e.config, "CM_Locate_DevNodeA");
  e.reenumerateNode = Resolve<decltype(e.reenumerateNode)>(e.config, "CM_Reenumerate_DevNode");
  e.firstLogConf = Resolve<decltype(e.firstLogConf)>(e.config, "CM_Get_First_Log_Conf");
  e.nextResDes = Resolve<decltype(e.nextResDes)>(e.config, "CM_Get_Next_Res_Des");
  e.resDesDataSize = Resolve<decltype(e.resDesDataSize)>(e.config, "CM_Get_Res_Des_Data_Size");
  e.resDesData = Resolve<decltype(e.resDesData)>(e.config, "CM_Get_Res_Des_Data");
  e.freeResDes = Resolve<decltype(e.freeResDes)>(e.config, "CM_Free_Res_Des_Handle");
  e.freeLogConf = Resolve<decltype(e.freeLogConf)>(e.config, "CM_Free_Log_Conf_Handle");
}

// Each library loaded in the constructor is freed here once; the entry pointers are never used
// after this.
WindowsDeviceManager::~WindowsDeviceManager() {
  if (entries_->setup) ::FreeLibrary(entries_->setup);
  if (entries_->config) ::FreeLibrary(entries_->config);
}

bool WindowsDeviceManager::available() const {
  return entries_->devices();
}

// Both groups are required because allocatedIo also locates the node through a device function.
bool WindowsDeviceManager::resourcesAvailable() const {
  return entries_->devices() && entries_->resources();
}

namespace {

std::string TextProperty(const WindowsDeviceManager::Entries& e, HDEVINFO set,
                         SP_DEVINFO_DATA& device, DWORD property) {
  // Two zero bytes beyond the size handed to the system, so a text that fills all 1024 bytes, a
  // list of texts included, still ends in a zero.
  std::vector<BYTE> buffer(kPropertyBytes + 2, 0);
  DWORD type = 0;
  // Any failed read, an absent property or one too long for the buffer, gives an empty text, so
  // the two look alike to callers.
  if (!e.getProperty(set, &device, property, &type, buffer.data(), kPropertyBytes, nullptr)) {
    return {};
  }
  // A list of texts (the hardware identifiers) gives its first, the most specific one.
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

std::optional<std::uint32_t> NumberProperty(const WindowsDeviceManager::Entries& e, HDEVINFO set,
                                            SP_DEVINFO_DATA& device, DWORD property) {
  DWORD value = 0;
  DWORD type = 0;
  // The value counts only when the read succeeds into exactly four bytes and the stored type is
  // REG_DWORD; anything else gives nullopt.
  if (!e.getProperty(set, &device, property, &type, reinterpret_cast<BYTE*>(&value), sizeof value,
                     nullptr) ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::vector<DeviceProperties>> WindowsDeviceManager::presentDevices() const {
  const Entries& e = *entries_;
  if (!e.devices()) return std::nullopt;
  // A null class with DIGCF_ALLCLASSES lists devices of every class, and DIGCF_PRESENT keeps only
  // those attached now.
  const DeviceSet set(e.destroyList,
                      e.getClassDevs(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
  if (!set.valid()) return std::nullopt;
  std::vector<DeviceProperties> devices;
  SP_DEVINFO_DATA device{};
  // The system rejects the record unless cbSize is set; the one record is reused for every index.
  device.cbSize = sizeof device;
  DWORD index = 0;
  // The walk ends when enumDeviceInfo fails, normally at the first index past the last device,
  // which sets the error tested after the loop.
  for (; e.enumDeviceInfo(set.get(), index, &device); ++index) {
    DeviceProperties properties;
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    // The buffer holds the longest identifier plus its zero; a failed read leaves instanceId empty
    // and the device is still listed.
    if (e.getInstanceId(set.get(), &device, id, sizeof id, nullptr)) properties.instanceId = id;
    properties.description = TextProperty(e, set.get(), device, SPDRP_DEVICEDESC);
    properties.enumerator = TextProperty(e, set.get(), device, SPDRP_ENUMERATOR_NAME);
    properties.physicalObject =
        TextProperty(e, set.get(), device, SPDRP_PHYSICAL_DEVICE_OBJECT_NAME);
    properties.driverKey = TextProperty(e, set.get(), device, SPDRP_DRIVER);
    properties.location = TextProperty(e, set.get(), device, SPDRP_LOCATION_INFORMATION);
    properties.hardwareIds = TextProperty(e, set.get(), device, SPDRP_HARDWAREID);
    properties.compatibleIds = TextProperty(e, set.get(), device, SPDRP_COMPATIBLEIDS);
    properties.friendlyName = TextProperty(e, set.get(), device, SPDRP_FRIENDLYNAME);
    properties.uiNumber = NumberProperty(e, set.get(), device, SPDRP_UI_NUMBER);
    properties.busAddress = NumberProperty(e, set.get(), device, SPDRP_ADDRESS);
    devices.push_back(std::move(properties));
  }
  // The walk ends with "no more items"; any other error left the list incomplete.
  if (::GetLastError() != ERROR_NO_MORE_ITEMS) return std::nullopt;
  return devices;
}

std::optional<std::vector<IoResource>> WindowsDeviceManager::allocatedIo(
    std::string_view instanceId) const {
  const Entries& e = *entries_;
  // nullopt only for missing functions or an unknown node; a known node without an allocated
  // configuration gives an empty list.
  if (!e.devices() || !e.resources()) return std::nullopt;
  const auto node = e.locate(instanceId);
  if (!node) return std::nullopt;
  std::vector<IoResource> ranges;
  LOG_CONF configuration = 0;
  // A node without an allocated configuration has no resources.
  if (e.firstLogConf(&configuration, *node, ALLOC_LOG_CONF) != CR_SUCCESS) return ranges;
  RES_DES current = 0;
  // The first descriptor is asked for from the configuration itself.
  DWORD_PTR from = static_cast<DWORD_PTR>(configuration);
  while (true) {
    RES_DES next = 0;
    // Only I/O descriptors are asked for, so other resource kinds are skipped; the call fails once
    // none is left, which ends the walk.
    if (e.nextResDes(&next, from, ResType_IO, nullptr, 0) != CR_SUCCESS) break;
    // The previous handle is freed only after the next one is obtained, because the next is asked
    // for relative to it.
    if (current) e.freeResDes(current);
    current = next;
    from = static_cast<DWORD_PTR>(current);
    ULONG size = 0;
    // A descriptor too small for an IO_DES header stops the walk; its handle is still freed after
    // the loop.
    if (e.resDesDataSize(&size, current, 0) != CR_SUCCESS || size < sizeof(IO_DES)) break;
    std::vector<BYTE> data(size, 0);
    if (e.resDesData(current, data.data(), size, 0) != CR_SUCCESS) break;
    IO_DES header{};
    // Copied out of the byte buffer rather than cast, so the header is read without reinterpreting
    // the vector's storage.
    std::memcpy(&header, data.data(), sizeof header);
    // Only the allocated base and end are kept, as the descriptor gives them; each descriptor adds
    // one range in walk order.
    ranges.push_back({header.IOD_Alloc_Base, header.IOD_Alloc_End});
  }
  // Reached after every exit from the loop, so the last descriptor handle and the configuration
  // handle are freed exactly once.
  if (current) e.freeResDes(current);
  e.freeLogConf(configuration);
  return ranges;
}

std::optional<std::vector<std::string>> WindowsDeviceManager::cdromDevices() const {
  const Entries& e = *entries_;
  if (!e.devices()) return std::nullopt;
  // The CD-ROM interface class with DIGCF_DEVICEINTERFACE lists only devices that expose that
  // interface.
  const DeviceSet set(e.destroyList, e.getClassDevs(&kCdromInterface, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) return std::nullopt;
  std::vector<std::string> ids;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; e.enumDeviceInfo(set.get(), index, &device); ++index) {
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    // The length passed leaves the last byte of the zeroed buffer as the terminator; a device
    // whose identifier cannot be read is skipped, not treated as an error.
    if (e.getDeviceId(device.DevInst, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS) ids.emplace_back(id);
  }
  if (::GetLastError() != ERROR_NO_MORE_ITEMS) return std::nullopt;
  return ids;
}

bool WindowsDeviceManager::removeDevice(std::string_view deviceId) {
  const Entries& e = *entries_;
  if (!e.devices()) return false;
  const DeviceSet set(e.destroyList, e.getClassDevs(&kCdromInterface, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) return false;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; e.enumDeviceInfo(set.get(), index, &device); ++index) {
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    // Matched by exact, case-sensitive comparison with the identifier the configuration manager
    // gives.
    if (e.getDeviceId(device.DevInst, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS || deviceId != id) {
      continue;
    }
    // Removed from every hardware profile; the node comes back when its parent is re-enumerated.
    SP_REMOVEDEVICE_PARAMS params{};
    // The header carries its own size, while setInstallParams receives the size of the whole
    // removal record.
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_REMOVE;
    params.Scope = DI_REMOVEDEVICE_GLOBAL;
    params.HwProfile = 0;
    if (!e.setInstallParams(set.get(), &device, &params.ClassInstallHeader, sizeof params)) {
      return false;
    }
    // Only the first device with that identifier is removed; the result is the class installer's.
    return e.callClassInstaller(DIF_REMOVE, set.get(), &device) != FALSE;
  }
  // No present CD-ROM device carries that identifier.
  return false;
}

bool WindowsDeviceManager::reenumerate(std::string_view instanceId) {
  const Entries& e = *entries_;
  if (!e.devices()) return false;
  const auto node = e.locate(instanceId);
  // False for an unknown node as well as for a failed re-enumeration.
  return node && e.reenumerateNode(*node, 0) == CR_SUCCESS;
}

}  // namespace zelkor::platform

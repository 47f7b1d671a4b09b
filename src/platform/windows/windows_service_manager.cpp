/*
 * Wraps service control manager calls for kernel-driver services, each function opening the
 * manager and the service with only the rights it uses. ServiceHandle closes each handle at scope
 * end. Where a function keeps its manager in a variable, the service handle closes first; Start
 * and Stop pass a temporary manager, which is closed as soon as the service is open.
 */
#include "platform/windows/windows_service_manager.h"

#include <windows.h>

#include <string>
#include <vector>

namespace zelkor::platform {

namespace {

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

ServiceHandle OpenManager(DWORD access) {
  return ServiceHandle(OpenSCManagerA(nullptr, nullptr, access));
}

ServiceHandle OpenNamedService(const ServiceHandle& manager, std::string_view name, DWORD access) {
  // A failed manager open gives an empty handle, so callers test only the service handle.
  if (!manager) return ServiceHandle();
  return ServiceHandle(OpenServiceA(manager.get(), std::string(name).c_str(), access));
}

}  // namespace

bool ServiceManagerOpens() {
  // Asking for the create right as well answers whether this process could install a service, not
  // only connect.
  return static_cast<bool>(OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
}

std::optional<ServiceEntry> FindKernelService(std::string_view name) {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CONNECT);
  const ServiceHandle service =
      OpenNamedService(manager, name, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
  if (!service) return std::nullopt;
  DWORD needed = 0;
  // This sizing call fails by design and reports in needed the bytes the configuration takes; zero
  // means it failed for another reason.
  QueryServiceConfigA(service.get(), nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<char> buffer(needed);
  // The buffer holds the structure and the strings its pointers point into.
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  if (!QueryServiceConfigA(service.get(), config, needed, &needed)) return std::nullopt;
  ServiceEntry entry;
  entry.name = std::string(name);
  entry.displayName = config->lpDisplayName ? config->lpDisplayName : "";
  entry.binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : "";
  entry.startType = static_cast<ServiceStartType>(config->dwStartType);
  entry.errorControl = config->dwErrorControl;
  SERVICE_STATUS status{};
  // A failed status query, or any state other than running, leaves state at its default.
  if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_RUNNING) {
    entry.state = ServiceState::Running;
  }
  return entry;
}

bool CreateKernelService(const ServiceEntry& entry) {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (!manager) return false;
  const ServiceHandle service(CreateServiceA(
      manager.get(), entry.name.c_str(), entry.displayName.c_str(), SERVICE_ALL_ACCESS,
      SERVICE_KERNEL_DRIVER, static_cast<DWORD>(entry.startType), entry.errorControl,
      entry.binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  return static_cast<bool>(service);
}

bool StartKernelService(std::string_view name) {
  const ServiceHandle service =
      OpenNamedService(OpenManager(SC_MANAGER_CONNECT), name, SERVICE_START);
  if (!service) return false;
  // GetLastError is read only when StartServiceA failed, since || stops at success.
  return StartServiceA(service.get(), 0, nullptr) ||
         GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
}

bool StopKernelService(std::string_view name) {
  const ServiceHandle service =
      OpenNamedService(OpenManager(SC_MANAGER_CONNECT), name, SERVICE_STOP);
  if (!service) return false;
  SERVICE_STATUS status{};
  return ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ||
         GetLastError() == ERROR_SERVICE_NOT_ACTIVE;
}

bool DeleteKernelService(std::string_view name) {
  const ServiceHandle manager = OpenManager(SC_MANAGER_CONNECT);
  if (!manager) return false;
  const ServiceHandle service = OpenNamedService(manager, name, DELETE);
  // A missing service counts as deleted; any other open failure does not.
  if (!service) return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
  // A service already marked for deletion also counts as done.
  return DeleteService(service.get()) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}

}  // namespace zelkor::platform

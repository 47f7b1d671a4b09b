#pragma once
// The service control manager, for the kernel-driver services that the port library and the
// drive maker's driver install. Every call opens the manager for itself and closes it again;
// on a system without one (the 9x family) opening fails and so does every call.
#include <optional>
#include <string_view>

#include "platform/system_store.h"

namespace zelkor::platform {

bool ServiceManagerOpens();
std::optional<ServiceEntry> FindKernelService(std::string_view name);
// False when the service exists already or cannot be created.
bool CreateKernelService(const ServiceEntry& entry);
// True when the service runs afterwards (also when it ran already).
bool StartKernelService(std::string_view name);
// True when the stop request was accepted or the service was not running.
bool StopKernelService(std::string_view name);
// Removes the service's entry; true when there is none afterwards.
bool DeleteKernelService(std::string_view name);

}  // namespace zelkor::platform

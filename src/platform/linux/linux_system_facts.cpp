#include "platform/linux/linux_system_facts.h"

#include <dlfcn.h>
#include <unistd.h>

namespace zelkor::platform {

AdministratorsMembership LinuxSystemFacts::administratorsMembership() const {
  AdministratorsMembership membership;
  membership.member = geteuid() == 0;
  return membership;
}

namespace {

// The few sd-bus calls the restart needs, looked up at run time so that the program starts on
// systems without the library (the restart then fails as refused).
struct SdBusError {
  const char* name;
  const char* message;
  int needFree;
};

class SdBus {
 public:
  SdBus() {
    library_ = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    openSystem_ = reinterpret_cast<OpenSystem>(dlsym(library_, "sd_bus_open_system"));
    callMethod_ = reinterpret_cast<CallMethod>(dlsym(library_, "sd_bus_call_method"));
    unref_ = reinterpret_cast<Unref>(dlsym(library_, "sd_bus_unref"));
    errorFree_ = reinterpret_cast<ErrorFree>(dlsym(library_, "sd_bus_error_free"));
  }
  ~SdBus() {
    if (library_) dlclose(library_);
  }
  SdBus(const SdBus&) = delete;
  SdBus& operator=(const SdBus&) = delete;

  // Asks logind to reboot without interactive authorisation; true when it accepted.
  bool reboot() {
    if (!openSystem_ || !callMethod_ || !unref_ || !errorFree_) return false;
    void* bus = nullptr;
    if (openSystem_(&bus) < 0) return false;
    SdBusError error{nullptr, nullptr, 0};
    const int result =
        callMethod_(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                    "org.freedesktop.login1.Manager", "Reboot", &error, nullptr, "b", 0);
    errorFree_(&error);
    unref_(bus);
    return result >= 0;
  }

 private:
  using OpenSystem = int (*)(void**);
  using CallMethod = int (*)(void*, const char*, const char*, const char*, const char*, SdBusError*,
                             void**, const char*, ...);
  using Unref = void* (*)(void*);
  using ErrorFree = void (*)(SdBusError*);
  void* library_ = nullptr;
  OpenSystem openSystem_ = nullptr;
  CallMethod callMethod_ = nullptr;
  Unref unref_ = nullptr;
  ErrorFree errorFree_ = nullptr;
};

}  // namespace

bool LinuxSystemFacts::performRestart() {
  SdBus bus;
  return bus.reboot();
}

}  // namespace zelkor::platform

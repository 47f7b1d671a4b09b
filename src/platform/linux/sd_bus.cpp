/*
 * Reaches logind over the system bus through sd-bus functions that the constructor looks up in
 * libsystemd at run time. reboot and inhibit first check that every entry point resolved. Each
 * then opens a fresh system-bus connection, makes one method call on the login manager, and
 * releases the error, any reply and the connection before returning. A missing library or entry
 * point makes each call fail rather than stopping the program from loading.
 */
#include "platform/linux/sd_bus.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace zelkor::platform {

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

// Laid out as sd-bus's own error record (name, message, free flag), since the library fills it in
// place; all-null is its empty state.
struct SdBusError {
  const char* name;
  const char* message;
  int needFree;
};

}  // namespace

// Owns the dlopen handle and the resolved pointers; each pointer stays null when its symbol is
// missing, and complete() is true only when all six resolved.
struct SystemBus::Library {
  using OpenSystem = int (*)(void**);
  using CallMethod = int (*)(void*, const char*, const char*, const char*, const char*, SdBusError*,
                             void**, const char*, ...);
  using MessageRead = int (*)(void*, const char*, ...);
  using Unref = void* (*)(void*);
  using ErrorFree = void (*)(SdBusError*);

  void* handle = nullptr;
  OpenSystem openSystem = nullptr;
  CallMethod callMethod = nullptr;
  MessageRead messageRead = nullptr;
  Unref messageUnref = nullptr;
  Unref busUnref = nullptr;
  ErrorFree errorFree = nullptr;

  bool complete() const {
    return openSystem && callMethod && messageRead && messageUnref && busUnref && errorFree;
  }
};

SystemBus::SystemBus() : library_(new Library) {
  Library& l = *library_;
  // RTLD_NOW resolves the library's own symbols at once; RTLD_LOCAL keeps its symbols out of later
  // lookups. On failure every pointer stays null.
  l.handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!l.handle) return;
  l.openSystem = reinterpret_cast<Library::OpenSystem>(dlsym(l.handle, "sd_bus_open_system"));
  l.callMethod = reinterpret_cast<Library::CallMethod>(dlsym(l.handle, "sd_bus_call_method"));
  l.messageRead = reinterpret_cast<Library::MessageRead>(dlsym(l.handle, "sd_bus_message_read"));
  l.messageUnref = reinterpret_cast<Library::Unref>(dlsym(l.handle, "sd_bus_message_unref"));
  // The bus is released with a flush before the close, so queued outgoing messages are sent first.
  l.busUnref = reinterpret_cast<Library::Unref>(dlsym(l.handle, "sd_bus_flush_close_unref"));
  l.errorFree = reinterpret_cast<Library::ErrorFree>(dlsym(l.handle, "sd_bus_error_free"));
}

SystemBus::~SystemBus() {
  if (library_->handle) dlclose(library_->handle);
  delete library_;
}

bool SystemBus::reboot() {
  Library& l = *library_;
  if (!l.complete()) return false;
  void* bus = nullptr;
  if (l.openSystem(&bus) < 0) return false;
  SdBusError error{nullptr, nullptr, 0};
  // The trailing "b" with 0 passes one boolean argument, false, as the interactive flag; no reply
  // is kept.
  const int result =
      l.callMethod(bus, kLogin, kLoginPath, kLoginManager, "Reboot", &error, nullptr, "b", 0);
  l.errorFree(&error);
  l.busUnref(bus);
  return result >= 0;
}

int SystemBus::inhibit(std::string_view what, std::string_view who, std::string_view why,
                       std::string_view mode, std::string* problem) {
  auto fail = [&](std::string text) {
    if (problem) *problem = std::move(text);
    return -1;
  };
  Library& l = *library_;
  if (!l.handle) return fail("libsystemd.so.0 cannot be loaded");
  if (!l.complete()) return fail("libsystemd.so.0 lacks the sd-bus calls");
  void* bus = nullptr;
  if (l.openSystem(&bus) < 0) return fail("the system bus cannot be reached");
  const std::string whatText(what), whoText(who), whyText(why), modeText(mode);
  SdBusError error{nullptr, nullptr, 0};
  void* reply = nullptr;
  const int result =
      l.callMethod(bus, kLogin, kLoginPath, kLoginManager, "Inhibit", &error, &reply, "ssss",
                   whatText.c_str(), whoText.c_str(), whyText.c_str(), modeText.c_str());
  int copy = -1;
  std::string refusal;
  if (result < 0) {
    // The text is copied out of the error here, before errorFree releases the strings it points
    // to.
    refusal =
        std::string("logind refused the inhibitor lock: ") + (error.message ? error.message
                                                              : error.name  ? error.name
                                                                            : "no reason given");
  } else {
    int fd = -1;
    // The descriptor belongs to the reply; the lock lives on in a copy of our own.
    if (l.messageRead(reply, "h", &fd) >= 0 && fd >= 0) copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) refusal = "logind's answer carried no lock";
  }
  if (reply) l.messageUnref(reply);
  l.errorFree(&error);
  l.busUnref(bus);
  // refusal is set on both paths that leave copy at -1, so a failure always carries a reason.
  if (copy < 0) return fail(refusal);
  return copy;
}

}  // namespace zelkor::platform

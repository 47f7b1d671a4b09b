#pragma once
// The few calls to the system bus the program makes, through libsystemd's sd-bus looked up at run
// time, so that the program starts on systems without the library (the calls then fail as a
// missing service would).
#include <string>
#include <string_view>

namespace zelkor::platform {

class SystemBus {
 public:
  SystemBus();
  ~SystemBus();
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;

  // Asks logind to reboot without interactive authorisation; true when it accepted.
  bool reboot();
  // Asks logind for an inhibitor lock; the lock's file descriptor (the caller's own copy, closed
  // on exec) or -1 with `problem` set. The lock lasts until every copy of it is closed.
  int inhibit(std::string_view what, std::string_view who, std::string_view why,
              std::string_view mode, std::string* problem);

 private:
  struct Library;
  Library* library_;
};

}  // namespace zelkor::platform

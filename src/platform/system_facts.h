#pragma once
// Facts about the running system and its restart service, asked the way the Windows calls
// answer them, so that the system-services layer keeps its branches.
#include <cstdint>
#include <functional>
#include <optional>

namespace zelkor::platform {

enum class OsFamily : std::uint8_t { Win9x, WinNT };

// Outcome of enabling the shutdown privilege on the process token.
enum class PrivilegeStep : std::uint8_t {
  Enabled,           // the privilege is held and enabled
  TokenUnavailable,  // the process token could not be opened for adjustment
  NotAssigned,       // the adjustment reported an error or not all privileges were assigned
};

struct AdministratorsMembership {
  bool functionsAvailable = true;  // the membership functions exist on this system
  bool sidCreated = true;          // the Administrators group identifier could be built
  bool callSucceeded = true;       // the membership query itself succeeded
  bool member = false;             // the calling user belongs to the group
};

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;

  virtual OsFamily family() const = 0;

  // Whether the process runs under 64-bit Windows; no value when the system lacks the query.
  virtual std::optional<bool> queryWow64() const = 0;

  virtual AdministratorsMembership administratorsMembership() const = 0;

  virtual PrivilegeStep enableShutdownPrivilege() = 0;

  // Asks for a forced restart; true when the request was accepted. Observers learn of every
  // request (the automation transcript records them).
  bool requestForcedRestart() {
    const bool accepted = performRestart();
    if (restartObserver_) restartObserver_(accepted);
    return accepted;
  }
  void setRestartObserver(std::function<void(bool accepted)> observer) {
    restartObserver_ = std::move(observer);
  }

 protected:
  virtual bool performRestart() = 0;

 private:
  std::function<void(bool)> restartObserver_;
};

}  // namespace zelkor::platform

#pragma once
// Operating-system facts, the administrator test and the forced restart. Every user constructs
// its own; the object is small and holds no resources.
#include <cstdint>

#include "platform/system_facts.h"

namespace zelkor::sys {

class OSInfo {
 public:
  explicit OSInfo(platform::SystemFacts& facts);

  std::uint8_t IsNT() const { return isNT; }
  std::uint8_t IsWow64() const { return isWow64; }
  // 1 when the current user belongs to the local Administrators group.
  std::uint8_t IsAdministrator() const;
  // 1 when the forced restart was accepted.
  std::uint8_t RestartComputer();

 private:
  platform::SystemFacts* facts_;
  std::uint8_t isNT = 0;
  std::uint8_t isWow64 = 0;
};

}  // namespace zelkor::sys

#pragma once
// The Linux machine's inhibitor: logind's Inhibit over the system bus. logind holds the lock for
// as long as the file descriptor it hands out stays open anywhere.
#include "platform/shutdown_inhibitor.h"

namespace zelkor::platform {

class LogindInhibitor final : public ShutdownInhibitor {
 protected:
  std::unique_ptr<InhibitorLock> performTake(std::string_view who, std::string_view why,
                                             std::string* problem) override;
};

}  // namespace zelkor::platform

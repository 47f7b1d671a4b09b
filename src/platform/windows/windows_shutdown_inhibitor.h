#pragma once
// Keeping a Windows machine up during a flash. SetThreadExecutionState(ES_CONTINUOUS |
// ES_SYSTEM_REQUIRED) keeps the system from sleeping for as long as the thread that set it
// holds it: a thread of the lock's own, so that the lock may be given back from any thread.
// Where the system has ShutdownBlockReasonCreate, the calling thread's own visible top-level
// window also carries the reason, which the system shows when a shutdown is held up by the
// window refusing to end its session. Both are looked up at run time; without
// SetThreadExecutionState the lock is unavailable.
#include "platform/shutdown_inhibitor.h"

namespace zelkor::platform {

class WindowsShutdownInhibitor final : public ShutdownInhibitor {
 protected:
  std::unique_ptr<InhibitorLock> performTake(std::string_view who, std::string_view why,
                                             std::string* problem) override;
};

}  // namespace zelkor::platform

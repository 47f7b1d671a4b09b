/*
 * Takes a logind inhibitor lock over the system bus and keeps the returned descriptor in a
 * LogindLock. Destroying the object closes the descriptor, which releases this process's hold on
 * the lock.
 */
#include "platform/linux/logind_inhibitor.h"

#include <unistd.h>

#include "platform/linux/sd_bus.h"

namespace zelkor::platform {

namespace {

class LogindLock final : public InhibitorLock {
 public:
  explicit LogindLock(int fd) : fd_(fd) {}
  ~LogindLock() override { ::close(fd_); }
  LogindLock(const LogindLock&) = delete;
  LogindLock& operator=(const LogindLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<InhibitorLock> LogindInhibitor::performTake(std::string_view who,
                                                            std::string_view why,
                                                            std::string* problem) {
  SystemBus bus;
  const int fd = bus.inhibit(kInhibitWhat, who, why, kInhibitMode, problem);
  // A negative descriptor means the lock was not granted, and no object is returned.
  if (fd < 0) return nullptr;
  return std::make_unique<LogindLock>(fd);
}

}  // namespace zelkor::platform

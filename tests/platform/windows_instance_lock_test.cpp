// The one-instance mutex: held in the machine-wide namespace, a second taker is busy, and the
// lock is free again once given back.
#include "platform/windows/windows_instance_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zelkor::platform {
namespace {

TEST(WindowsInstanceLock, OneHolderAtATimeMachineWide) {
  const std::string name = "zelkor-update-test-" + std::to_string(GetCurrentProcessId());
  WindowsInstanceLock lock(name);
  InstanceLockResult first = lock.take();
  ASSERT_EQ(first.state, InstanceLockState::Held) << first.problem;
  ASSERT_NE(first.lock, nullptr);
  EXPECT_EQ(first.file.string(), "Global\\" + name);

  // Another program's view: the name is taken.
  const InstanceLockResult second = WindowsInstanceLock(name).take();
  EXPECT_EQ(second.state, InstanceLockState::Busy);
  EXPECT_EQ(second.lock, nullptr);
  EXPECT_EQ(second.file.string(), "Global\\" + name);

  first.lock.reset();
  const InstanceLockResult again = lock.take();
  EXPECT_EQ(again.state, InstanceLockState::Held) << again.problem;
}

}  // namespace
}  // namespace zelkor::platform

// The one-instance lock file: the first usable place is taken, a held lock makes the next taker
// busy (not moved on to a further place, which would let two programs run), and a place that
// cannot be used at all leaves the run without a lock, saying why.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include "tests/support/own_temp_folder.h"

namespace zelkor::platform {
namespace {

namespace fs = std::filesystem;

TEST(InstanceLockFile, TheFirstUsablePlaceIsLockedOnceAtATime) {
  const fs::path folder = testing::OwnTempFolder("instance-lock-");
  const std::vector<fs::path> places{folder / "missing" / "zelkor.lock", folder / "zelkor.lock",
                                     folder / "later.lock"};
  InstanceLockResult first = LockFileAt(places);
  ASSERT_EQ(first.state, InstanceLockState::Held) << first.problem;
  EXPECT_EQ(first.file, folder / "zelkor.lock");

  const InstanceLockResult second = LockFileAt(places);
  EXPECT_EQ(second.state, InstanceLockState::Busy);
  EXPECT_EQ(second.lock, nullptr);
  EXPECT_EQ(second.file, folder / "zelkor.lock");
  EXPECT_FALSE(fs::exists(folder / "later.lock"));

  first.lock.reset();
  EXPECT_EQ(LockFileAt(places).state, InstanceLockState::Held);
}

TEST(InstanceLockFile, WithoutAUsablePlaceTheRunGoesOnUnlocked) {
  const fs::path folder = testing::OwnTempFolder("instance-lock-");
  const InstanceLockResult result = LockFileAt({folder / "missing" / "zelkor.lock"});
  EXPECT_EQ(result.state, InstanceLockState::Unavailable);
  EXPECT_EQ(result.lock, nullptr);
  EXPECT_NE(result.problem.find("missing"), std::string::npos) << result.problem;
}

}  // namespace
}  // namespace zelkor::platform

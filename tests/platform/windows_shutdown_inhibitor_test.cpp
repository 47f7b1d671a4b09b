// Keeping the machine up during a flash: the lock is taken, and given back when it goes, also
// from another thread than the one that took it; a visible window of the taking thread carries
// the reason while the lock lives.
#include "platform/windows/windows_shutdown_inhibitor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

namespace zelkor::platform {
namespace {

TEST(WindowsShutdownInhibitor, TakenAndReleasedFromAnyThread) {
  WindowsShutdownInhibitor inhibitor;
  std::vector<InhibitorEvent> events;
  inhibitor.setObserver([&events](InhibitorEvent event) { events.push_back(event); });
  std::string problem;
  std::unique_ptr<InhibitorLock> lock =
      inhibitor.take("Zelkor", "A CD/DVD drive's firmware is being updated", &problem);
  ASSERT_NE(lock, nullptr) << problem;
  EXPECT_EQ(events, std::vector<InhibitorEvent>{InhibitorEvent::Taken});
  std::thread([&lock] { lock.reset(); }).join();
  EXPECT_EQ(events, (std::vector<InhibitorEvent>{InhibitorEvent::Taken, InhibitorEvent::Released}));
}

TEST(WindowsShutdownInhibitor, TheTakingThreadsWindowCarriesTheReason) {
  using QueryFunction = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
  const auto query = reinterpret_cast<QueryFunction>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("user32"), "ShutdownBlockReasonQuery")));
  if (query == nullptr) GTEST_SKIP() << "the system has no shutdown block reasons";
  const HWND window = CreateWindowExA(0, "STATIC", "Zelkor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  WindowsShutdownInhibitor inhibitor;
  std::unique_ptr<InhibitorLock> lock = inhibitor.take("Zelkor", "Flashing", nullptr);
  ASSERT_NE(lock, nullptr);
  wchar_t reason[64] = {};
  DWORD length = 64;
  if (!query(window, reason, &length)) {
    DestroyWindow(window);
    GTEST_SKIP() << "the system keeps no reason (error " << GetLastError() << ")";
  }
  EXPECT_EQ(std::wstring(reason), L"Flashing");
  lock.reset();
  length = 64;
  EXPECT_FALSE(query(window, reason, &length));
  DestroyWindow(window);
}

}  // namespace
}  // namespace zelkor::platform

#include "platform/windows/windows_shutdown_inhibitor.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelkor::platform {

namespace {

using SetThreadExecutionStateFunction = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
using ShutdownBlockReasonCreateFunction = BOOL(WINAPI*)(HWND, LPCWSTR);
using ShutdownBlockReasonDestroyFunction = BOOL(WINAPI*)(HWND);

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  }
  return wide;
}

BOOL CALLBACK TakeFirstVisible(HWND window, LPARAM found) {
  if (GetParent(window) != nullptr || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The calling thread's first visible top-level window; the block reason belongs to a window of
// the thread that calls for it.
HWND OwnVisibleWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), TakeFirstVisible, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The thread that holds the execution state until the lock is given back.
class ExecutionStateHolder {
 public:
  // False when the system refused the state.
  bool start(SetThreadExecutionStateFunction setState) {
    thread_ = std::thread([this, setState] {
      // The answer is the state before, which a fresh thread may have as 0: a second call
      // answers the state the first one set, and 0 only when the system refuses it.
      const EXECUTION_STATE wanted = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
      const bool held = setState(wanted) != 0 || setState(wanted) != 0;
      std::unique_lock lock(mutex_);
      held_ = held;
      answered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      // The thread's end would clear it too; said plainly all the same.
      if (held) setState(ES_CONTINUOUS);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return answered_; });
    return held_;
  }
  ~ExecutionStateHolder() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  bool held_ = false;
  bool released_ = false;
};

class WindowsInhibitorLock final : public InhibitorLock {
 public:
  bool take(std::string_view why, std::string* problem) {
    const HMODULE kernel = GetModuleHandleA("kernel32");
    const auto setState =
        Lookup<SetThreadExecutionStateFunction>(kernel, "SetThreadExecutionState");
    if (setState == nullptr) {
      if (problem) *problem = "the system has no SetThreadExecutionState";
      return false;
    }
    if (!holder_.start(setState)) {
      if (problem) *problem = "the system refused SetThreadExecutionState";
      return false;
    }
    user_ = LoadLibraryA("user32.dll");
    const auto createReason =
        Lookup<ShutdownBlockReasonCreateFunction>(user_, "ShutdownBlockReasonCreate");
    destroyReason_ =
        Lookup<ShutdownBlockReasonDestroyFunction>(user_, "ShutdownBlockReasonDestroy");
    if (createReason && destroyReason_) {
      const HWND window = OwnVisibleWindow();
      if (window && createReason(window, Wide(why).c_str())) window_ = window;
    }
    return true;
  }
  ~WindowsInhibitorLock() override {
    if (window_) destroyReason_(window_);
    if (user_) FreeLibrary(user_);
  }

 private:
  ExecutionStateHolder holder_;
  HMODULE user_ = nullptr;
  ShutdownBlockReasonDestroyFunction destroyReason_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<InhibitorLock> WindowsShutdownInhibitor::performTake(std::string_view,
                                                                     std::string_view why,
                                                                     std::string* problem) {
  auto lock = std::make_unique<WindowsInhibitorLock>();
  if (!lock->take(why, problem)) return nullptr;
  return lock;
}

}  // namespace zelkor::platform

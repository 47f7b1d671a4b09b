// The Linux inhibitor against a login manager nobody here wrote: python-dbusmock's logind
// template on a private bus, which the system-bus address of this process points to. The lock
// must be listed for as long as the program holds it (sd-bus drops its own copy of the descriptor
// with the reply) and gone once it is released. Skips where the bus daemon or the mock is missing.
#include "platform/linux/logind_inhibitor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zelkor::platform {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) text += buffer.data();
  pclose(pipe);
  return text;
}

// The inhibitors the mock lists, as dbus-send prints them; empty when it cannot be asked.
std::string ListedInhibitors() {
  return Output(
      "dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
      "org.freedesktop.login1.Manager.ListInhibitors 2>/dev/null");
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// A private bus of this test, standing for the system bus.
class PrivateSystemBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    const std::string started =
        Output("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    const auto newline = started.find('\n');
    if (newline == std::string::npos) GTEST_SKIP() << "dbus-daemon did not start";
    address_ = started.substr(0, newline);
    daemon_ = std::atoi(started.c_str() + newline + 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }

  void TearDown() override {
    if (mock_ > 0) {
      kill(mock_, SIGTERM);
      waitpid(mock_, nullptr, 0);
    }
    if (daemon_ > 0) kill(daemon_, SIGTERM);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Puts logind's mock on the bus; false when it is not installed.
  bool StartLogind() {
    if (std::system((std::string(kPython) + " -c 'import dbusmock' 2>/dev/null").c_str()) != 0) {
      return false;
    }
    std::vector<std::string> args{kPython, "-m", "dbusmock", "--template", "logind", "--system"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&mock_, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 && WaitFor([] { return !ListedInhibitors().empty(); });
  }

  std::string address_;
  pid_t daemon_ = 0;
  pid_t mock_ = 0;
};

TEST_F(PrivateSystemBus, TheLockIsListedWhileHeldAndGoneWhenReleased) {
  if (!StartLogind()) GTEST_SKIP() << "python3-dbusmock is not installed";
  std::vector<InhibitorEvent> events;
  LogindInhibitor inhibitor;
  inhibitor.setObserver([&](InhibitorEvent event) { events.push_back(event); });

  std::string problem;
  auto lock = inhibitor.take("Zelkor", "A drive is being flashed", &problem);
  ASSERT_NE(lock, nullptr) << problem;
  // Still held after a while: the lock lives on in the program's own descriptor.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string held = ListedInhibitors();
  EXPECT_NE(held.find("\"shutdown:sleep:idle\""), std::string::npos) << held;
  EXPECT_NE(held.find("\"Zelkor\""), std::string::npos) << held;
  EXPECT_NE(held.find("\"A drive is being flashed\""), std::string::npos) << held;
  EXPECT_NE(held.find("\"block\""), std::string::npos) << held;

  lock.reset();
  EXPECT_TRUE(WaitFor([] { return ListedInhibitors().find("Zelkor") == std::string::npos; }))
      << ListedInhibitors();
  EXPECT_EQ(events, (std::vector<InhibitorEvent>{InhibitorEvent::Taken, InhibitorEvent::Released}));
}

// Without a login manager on the bus, or without a bus, there is no lock and a reason why; the
// run goes on.
TEST_F(PrivateSystemBus, WithoutLogindThereIsNoLockAndAReason) {
  for (const bool bus : {true, false}) {
    SCOPED_TRACE(bus ? "a bus without logind" : "no bus");
    if (!bus) setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zelkor-bus", 1);
    std::vector<InhibitorEvent> events;
    LogindInhibitor inhibitor;
    inhibitor.setObserver([&](InhibitorEvent event) { events.push_back(event); });
    std::string problem;
    EXPECT_EQ(inhibitor.take("Zelkor", "why", &problem), nullptr);
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(events, std::vector<InhibitorEvent>{InhibitorEvent::Unavailable});
  }
}

}  // namespace
}  // namespace zelkor::platform

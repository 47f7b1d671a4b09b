#include "sim/drive/drive_power.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>

namespace zelkor::sim {

namespace {

// The machine's power fails: the program ends at once, no handler runs, nothing is flushed or
// reported, and the flash keeps what reached it.
[[noreturn]] void KillOwnProcess() {
#ifdef _WIN32
  // As the task manager ends a process: the exit code of a killed process on Linux.
  TerminateProcess(GetCurrentProcess(), 128 + 9);
#else
  ::kill(::getpid(), SIGKILL);
#endif
  ::_Exit(137);  // not reached
}

}  // namespace

DrivePower::DrivePower(const std::vector<FaultConfig>& faults) {
  for (const FaultConfig& fault : faults) {
    if (fault.kind != FaultKind::PowerCut) continue;
    wholeMachine_ = fault.wholeMachine;
    if (fault.afterBytes) {
      afterBytes_ = fault.afterBytes;
    } else if (fault.duringErase) {
      duringErase_ = true;
    } else {
      afterCommands_ = std::uint64_t(std::max(fault.after, 0));
    }
    break;  // one power cut a drive: the first one ends its power
  }
}

void DrivePower::cut() {
  if (!on_) return;
  on_ = false;
  if (wholeMachine_) KillOwnProcess();
}

bool DrivePower::command() {
  if (on_ && afterCommands_ && commands_ >= *afterCommands_) cut();
  ++commands_;
  return on_;
}

std::size_t DrivePower::programmable(std::size_t wanted) const {
  if (!on_) return 0;
  if (!afterBytes_) return wanted;
  return std::size_t(std::min<std::uint64_t>(wanted, *afterBytes_ - programmed_));
}

void DrivePower::programmed(std::size_t done) {
  programmed_ += done;
  if (afterBytes_ && programmed_ >= *afterBytes_) cut();
}

std::size_t DrivePower::erasable(std::size_t wanted) const {
  if (!on_) return 0;
  return duringErase_ ? wanted / 2 : wanted;
}

void DrivePower::erased(std::size_t done, std::size_t wanted) {
  if (duringErase_ && done < wanted) cut();
}

}  // namespace zelkor::sim

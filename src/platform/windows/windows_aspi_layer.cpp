#include "platform/windows/windows_aspi_layer.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/windows/windows_aspi_requests.h"

namespace zelkor::platform {

namespace {

static_assert(sizeof(void*) == 4, "ASPI for Win32 takes 32-bit addresses");

// How long an aborted request may take to finish before it is given up for good.
constexpr DWORD kAbortGraceMs = 5000;

template <typename Entry>
Entry Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The status of a request the manager has answered: its own when it wrote one, else the value
// the call returned, which is how a manager refuses a request it never took on.
std::uint8_t StatusOf(std::uint8_t written, unsigned long returned) {
  return written != aspi::kPending ? written : static_cast<std::uint8_t>(returned & 0xFF);
}

DWORD TimeoutMs(std::uint32_t seconds) {
  // INFINITE is one above the longest wait; a time-out of 0 means none was asked for.
  if (seconds == 0 || seconds >= (INFINITE - 1) / 1000) return INFINITE - 1;
  return seconds * 1000;
}

}  // namespace

WindowsAspiLayer::~WindowsAspiLayer() {
  if (module_) ::FreeLibrary(static_cast<HMODULE>(module_));
}

bool WindowsAspiLayer::load() {
  const std::lock_guard lock(mutex_);
  if (holders_ == 0) {
    const HMODULE module = ::LoadLibraryA("WNASPI32.DLL");
    if (!module) return false;
    module_ = module;
    supportInfo_ = Resolve<SupportInfoEntry>(module, "GetASPI32SupportInfo");
    sendCommand_ = Resolve<SendCommandEntry>(module, "SendASPI32Command");
  }
  ++holders_;
  return true;
}

void WindowsAspiLayer::unload() {
  const std::lock_guard lock(mutex_);
  if (holders_ == 0 || --holders_ > 0) return;
  ::FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
  supportInfo_ = nullptr;
  sendCommand_ = nullptr;
}

bool WindowsAspiLayer::hasSupportInfo() const {
  const std::lock_guard lock(mutex_);
  return supportInfo_ != nullptr;
}

bool WindowsAspiLayer::hasSendCommand() const {
  const std::lock_guard lock(mutex_);
  return sendCommand_ != nullptr;
}

WindowsAspiLayer::SendCommandEntry WindowsAspiLayer::sendCommand() const {
  const std::lock_guard lock(mutex_);
  return sendCommand_;
}

std::uint32_t WindowsAspiLayer::supportInfo() {
  SupportInfoEntry entry = nullptr;
  {
    const std::lock_guard lock(mutex_);
    entry = supportInfo_;
  }
  if (!entry) throw std::runtime_error("GetASPI32SupportInfo is not loaded");
  return static_cast<std::uint32_t>(entry());
}

std::uint8_t WindowsAspiLayer::inquireAdapter(std::uint8_t adapter, std::uint8_t& adapterCount) {
  const SendCommandEntry send = sendCommand();
  if (!send) return aspi::kInvalidAdapter;
  aspi::HostAdapterInquiry request;
  request.adapter = adapter;
  const std::uint8_t status = StatusOf(request.status, send(&request));
  if (status == aspi::kComplete) adapterCount = request.adapterCount;
  return status;
}

std::uint8_t WindowsAspiLayer::deviceType(std::uint8_t adapter, std::uint8_t target,
                                          std::uint8_t lun, std::uint8_t& type) {
  const SendCommandEntry send = sendCommand();
  if (!send) return aspi::kInvalidAdapter;
  aspi::GetDeviceType request;
  request.adapter = adapter;
  request.target = target;
  request.lun = lun;
  const std::uint8_t status = StatusOf(request.status, send(&request));
  if (status == aspi::kComplete) type = request.deviceType;
  return status;
}

AspiExecuteResult WindowsAspiLayer::execute(std::uint8_t adapter, std::uint8_t target,
                                            std::uint8_t lun, const ScsiCommand& command) {
  AspiExecuteResult result;
  const SendCommandEntry send = sendCommand();
  if (!send) {
    result.status = aspi::kInvalidAdapter;
    return result;
  }
  const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!event) {
    result.status = aspi::kError;
    result.outcome.osError = static_cast<int>(::GetLastError());
    return result;
  }
  // On the heap: a request the manager never finishes must outlive this call.
  auto request = std::make_unique<aspi::ExecuteScsiCommand>();
  request->adapter = adapter;
  request->target = target;
  request->lun = lun;
  const bool data = !command.data.empty() && command.direction != DataDirection::None;
  if (data) {
    request->flags =
        command.direction == DataDirection::Out ? aspi::kFlagDataOut : aspi::kFlagDataIn;
    request->bufferLength = static_cast<std::uint32_t>(command.data.size());
    request->bufferPointer =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(command.data.data()));
  }
  request->flags |= aspi::kFlagEventNotify;
  request->postProcedure = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(event));
  request->cdbLength = std::min<std::uint8_t>(command.cdbLength, sizeof request->cdb);
  std::memcpy(request->cdb, command.cdb.data(), request->cdbLength);

  const unsigned long returned = send(request.get());
  // A request the manager refused at once was never queued: there is nothing to wait for.
  const bool queued = (returned & 0xFF) == aspi::kPending;
  if (queued && request->status == aspi::kPending &&
      ::WaitForSingleObject(event, TimeoutMs(command.timeoutSeconds)) != WAIT_OBJECT_0 &&
      request->status == aspi::kPending) {
    // Past the time-out: ask the manager to give the request up, and wait for it to say so,
    // since it writes into the request and the data buffer until then.
    aspi::AbortRequest abort;
    abort.adapter = adapter;
    abort.toAbort = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(request.get()));
    send(&abort);
    ::WaitForSingleObject(event, kAbortGraceMs);
    if (request->status == aspi::kPending) {
      // The manager still holds it: leave the request (and its event) to it.
      (void)request.release();
      return result;
    }
  }
  ::CloseHandle(event);
  result.status = StatusOf(request->status, returned);
  result.outcome.scsiStatus = request->targetStatus;
  if (result.status == aspi::kError && request->targetStatus == kStatusCheckCondition) {
    result.outcome.setSense({request->senseArea, request->senseLength});
  }
  // The manager reports no residue: a completed request moved what it asked for.
  if (result.status == aspi::kComplete && data) result.outcome.transferred = request->bufferLength;
  return result;
}

}  // namespace zelkor::platform

#pragma once
// ASPI for Win32: WNASPI32.DLL, loaded at run time, with its two entry points. Requests that
// move data complete through an event the manager signals; a request still pending at its
// time-out is aborted.
#include <cstdint>
#include <mutex>

#include "platform/optical_drives.h"

namespace zelkor::platform {

class WindowsAspiLayer final : public AspiLayer {
 public:
  WindowsAspiLayer() = default;
  ~WindowsAspiLayer() override;
  WindowsAspiLayer(const WindowsAspiLayer&) = delete;
  WindowsAspiLayer& operator=(const WindowsAspiLayer&) = delete;

  // Counted as the system counts a loaded module: every load needs its own unload, and the
  // entry points stay as long as one load is held.
  bool load() override;
  void unload() override;
  bool hasSupportInfo() const override;
  bool hasSendCommand() const override;
  std::uint32_t supportInfo() override;
  std::uint8_t inquireAdapter(std::uint8_t adapter, std::uint8_t& adapterCount) override;
  std::uint8_t deviceType(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                          std::uint8_t& type) override;
  AspiExecuteResult execute(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                            const ScsiCommand& command) override;

 private:
  using SupportInfoEntry = unsigned long(__cdecl*)();
  using SendCommandEntry = unsigned long(__cdecl*)(void*);

  // The entry point, or null when the library is not loaded or lacks it.
  SendCommandEntry sendCommand() const;

  mutable std::mutex mutex_;
  void* module_ = nullptr;
  int holders_ = 0;
  SupportInfoEntry supportInfo_ = nullptr;
  SendCommandEntry sendCommand_ = nullptr;
};

}  // namespace zelkor::platform

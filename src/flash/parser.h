#pragma once
// The flash worker: one per drive being flashed. It prepares its private image copy, runs
// exactly one engine sequence on its drive, then the optional tray cycles and verification, and
// leaves the outcome in the engine's flashResult; it shows nothing itself.
#include <string>

#include "flash/thread_parameter.h"
#include "platform/clock.h"
#include "ui/thread.h"

namespace zelkor::flash {

// The model that takes its image exactly as stored, in 128 chunks.
inline constexpr const char* kSpecialModel = "DVD RW QM-T370C";
inline constexpr std::int32_t kSmallImageSize = 131072;
// How long the special model's tray may take to open before its flash.
inline constexpr double kSpecialTrayTimeoutSeconds = 5.0;

class Parser : public ui::Thread {
 public:
  Parser(const _STRUCT_THREAD_PARAMETER& record, const platform::Clock& clock);

  _STRUCT_THREAD_PARAMETER params;
  atapi::AtapiDevice* atapiDevice = nullptr;
  MtkDriver* mtkDriver = nullptr;
  portio::TSerialDriver* serialDriver = nullptr;
  std::string productText;

 protected:
  void execute() override;

 private:
  // Everything execute() does; an exception that escapes it leaves a failure result.
  void Run();
  // The ATAPI engine's sequence; true when it reported success.
  bool FlashAtapi(bool specialModel);

  const platform::Clock& clock_;
};

}  // namespace zelkor::flash

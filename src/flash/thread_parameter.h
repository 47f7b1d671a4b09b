#pragma once
// The worker's parameter record and its nested kernel-driver parameters. The record owns
// nothing: engines, the device object and the image buffer belong to the main window.
#include <cstdint>
#include <string>

#include "flash/callbacks.h"

namespace zelkor::atapi {
class AtapiDevice;
}
namespace zelkor::portio {
class TSerialDriver;
}
namespace zelkor::kdriver {
class MtkDriver;
}

namespace zelkor::flash {

// The kernel-driver engine; its record arrives with it.
using kdriver::MtkDriver;

struct _MTKFLASH_PARAMETER {
  std::uint8_t* data = nullptr;
  std::string text;
  std::uint32_t size = 0;
  std::uint8_t primaryMode = 0;
  std::uint8_t preserveFlag = 0;
  std::uint32_t preserveStart = 0;
  std::uintptr_t preserveLength = 0;
  ProgressCallback progressCallback = nullptr;
  MessageCallback messageCallback = nullptr;
};

struct _STRUCT_THREAD_PARAMETER {
  MtkDriver* mtkDriver = nullptr;
  portio::TSerialDriver* serialDriver = nullptr;
  atapi::AtapiDevice* atapiDevice = nullptr;
  std::uint8_t* imageBuffer = nullptr;
  const std::uint8_t* keyBlock = nullptr;  // 1024 bytes
  std::int32_t revisionSum = 0;
  std::int32_t imageSize = 0;
  std::uint8_t transferOption = 0;
  std::uint8_t markedBanner = 0;
  std::uint8_t useKernelDriver = 0;
  std::uint8_t usePortDriver = 0;
  std::uint8_t externalImage = 0;
  _MTKFLASH_PARAMETER mtkParameter;
  void* owner = nullptr;  // the main window that started the worker
  std::uint8_t verifyAfterFlash = 0;
  std::int32_t trayCycleCount = 0;
};

}  // namespace zelkor::flash

#include "flash/parser.h"

#include <span>

#include "atapi/atapi_device.h"
#include "image/scramble.h"
#include "kdriver/mtk_driver.h"
#include "portio/serial_driver.h"
#include "sys/hi_timer.h"

namespace zelkor::flash {

Parser::Parser(const _STRUCT_THREAD_PARAMETER& record, const platform::Clock& clock)
    : params(record), clock_(clock) {
  if (params.useKernelDriver) {
    mtkDriver = params.mtkDriver;
  } else if (params.usePortDriver) {
    serialDriver = params.serialDriver;
  } else {
    atapiDevice = params.atapiDevice;
  }
  setFreeOnTerminate(true);
}

void Parser::execute() {
  try {
    Run();
  } catch (...) {
    // The sequence stopped somewhere in the middle: the drive was not updated. The thread
    // keeps the exception for its owner to report.
    if (atapiDevice != nullptr) atapiDevice->flashResult = atapi::kFlashSequenceFailed;
    throw;
  }
}

void Parser::Run() {
  bool specialModel = false;
  if (atapiDevice != nullptr) {
    if (const atapi::DriveRecord* drive = atapiDevice->CurrentDrive()) {
      productText = drive->vendorProduct;
      specialModel = productText.find(kSpecialModel) != std::string::npos;
    }
    atapiDevice->flashResult = atapi::kFlashOk;
  }

  // The special model, the port-level engine and an image from the command line take the bytes
  // as they are; everything else is stored scrambled.
  if (!specialModel && !params.usePortDriver && !params.externalImage) {
    image::UnscrambleImage(
        std::span<std::uint8_t>(params.imageBuffer, static_cast<std::size_t>(params.imageSize)),
        std::span<const std::uint8_t, image::kKeyBlockSize>(params.keyBlock, image::kKeyBlockSize),
        params.revisionSum);
  }

  if (mtkDriver != nullptr) {
    // The engine takes the image through its own parameters, pointing at the worker's copy.
    _MTKFLASH_PARAMETER settings = params.mtkParameter;
    settings.data = params.imageBuffer;
    mtkDriver->flashResult = 0;
    mtkDriver->ApplyFlashSettings(settings);
    mtkDriver->RunFlashSequence();
    return;
  }
  if (serialDriver != nullptr) {
    serialDriver->progressCallback = params.mtkParameter.progressCallback;
    serialDriver->messageCallback = params.mtkParameter.messageCallback;
    serialDriver->SetImage(params.imageBuffer, static_cast<std::uint32_t>(params.imageSize));
    // The engine's own skip-area judgement is not used: the image is written whole.
    serialDriver->FlashDrive(true);
    return;
  }
  if (atapiDevice == nullptr) return;  // the kernel-driver engine runs its own sequence

  const bool flashed = FlashAtapi(specialModel);
  if (!flashed) {
    atapiDevice->flashResult = atapi::kFlashSequenceFailed;
    return;
  }
  for (std::int32_t cycle = 0; cycle < params.trayCycleCount; ++cycle) {
    atapiDevice->EjectTray();
    atapiDevice->LoadTray();
  }
  if (params.verifyAfterFlash) {
    const std::span<const std::uint8_t> image(params.imageBuffer,
                                              static_cast<std::size_t>(params.imageSize));
    if (!atapiDevice->VerifyFlash(image, params.transferOption != 0)) {
      atapiDevice->flashResult = atapi::kFlashVerifyMismatch;
    }
  }
}

bool Parser::FlashAtapi(bool specialModel) {
  const std::span<const std::uint8_t> image(params.imageBuffer,
                                            static_cast<std::size_t>(params.imageSize));
  const bool transferOption = params.transferOption != 0;
  if (params.imageSize == kSmallImageSize) {
    return atapiDevice->FlashSmallImage(image, transferOption) != 0;
  }
  if (!specialModel) {
    return atapiDevice->FlashImage(image, transferOption, params.markedBanner != 0) != 0;
  }
  // The special model needs its tray open before it takes the image.
  sys::HiTimer timer(clock_);
  timer.Start(true);
  atapiDevice->EjectTray();
  bool timedOut = false;
  bool open = false;
  while (!open && !timedOut) {
    timedOut = timer.Lap() > kSpecialTrayTimeoutSeconds;
    open = atapiDevice->IsTrayOpen() != 0;
  }
  if (timedOut) return false;
  const bool flashed = atapiDevice->FlashChunkedImage(image) != 0;
  atapiDevice->LoadTray();
  return flashed;
}

}  // namespace zelkor::flash

#pragma once
// The drives as one engine finds them, for zelkor-drives: the list, numbered as the engine
// numbers its drives, and a copy of one drive's whole flash read with that engine's read
// operations only.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "atapi/atapi_device.h"
#include "platform/platform.h"

namespace zelkor::drives {

enum class Engine : std::uint8_t { PassThrough, PortLevel, KernelDriver };

// A drive's flash, or why it could not be read (then `bytes` is empty); `note`, when not empty,
// says what the user should know about a copy that was read.
struct FlashCopy {
  std::vector<std::uint8_t> bytes;
  std::string failure;
  std::string note;
};

// Called with 0..100 while a flash is read.
using ReadProgress = std::function<void(int percent)>;

class EngineDrives {
 public:
  virtual ~EngineDrives() = default;
  virtual void list(bool json, std::ostream& out) = 0;
  virtual int count() = 0;
  // Drive `index` of the list (0 <= index < count()).
  virtual FlashCopy readFlash(int index, const ReadProgress& progress) = 0;
};

// The pass-through engine (or ASPI where the system has only that): commands that could write
// are refused before they leave the program.
std::unique_ptr<EngineDrives> PassThroughDrives(atapi::DeviceServices services);
// The port-level engine: the IDE task files, the drive's flash mode and serial-flash window.
// While the object lives the CD/DVD drives are taken from the system.
std::unique_ptr<EngineDrives> PortLevelDrives(platform::Platform& machine);
// The kernel-driver engine: the controller maker's driver, its eight slots and block reads.
std::unique_ptr<EngineDrives> KernelDriverDrives(platform::Platform& machine);

}  // namespace zelkor::drives

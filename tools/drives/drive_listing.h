#pragma once
// The listing of zelkor-drives: every drive the ATAPI engine finds, with what it tells about its
// firmware and flash, as text or JSON. Only commands that read reach a drive.
#include <iosfwd>

#include "atapi/atapi_device.h"

namespace zelkor::drives {

// Lists the drives of `services` on `out`. A drive shows the address by which the system names
// it (on Linux the kernel's host:channel:target:lun) where the system has one, and the
// program's own address beside it.
void ListDrives(atapi::DeviceServices services, bool json, std::ostream& out);

}  // namespace zelkor::drives

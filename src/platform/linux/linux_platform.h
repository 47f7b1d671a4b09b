#pragma once
// The real Linux machine.
#include <memory>

#include "platform/platform.h"

namespace zelkor::platform {

std::unique_ptr<Platform> MakeLinuxPlatform();

}  // namespace zelkor::platform

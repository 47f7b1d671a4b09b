#pragma once
// The real Windows machine.
#include <memory>

#include "platform/platform.h"

namespace zelkor::platform {

std::unique_ptr<Platform> MakeWindowsPlatform();

}  // namespace zelkor::platform

#pragma once
// zelkor-stamp as a whole, callable in-process (the tests run it so).
#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "image/stamped_layout.h"

namespace zelkor::stamp {

// Runs the whole tool; returns the exit code (0 done, 1 refused, 2 usage error).
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Today's date as the stamp date field holds it: "YYYY/MM/DD".
std::string TodayStampDate();

// 4096 bytes from the system's cryptographic random source.
std::array<std::uint8_t, image::kKeyAreaSize> RandomKeys();

}  // namespace zelkor::stamp

#pragma once
// The list of the engines that name a drive by its place (a task file, a driver slot): one line
// per drive with its place and identification, as text or JSON.
#include <iosfwd>
#include <string>
#include <vector>

#include "atapi/drive_record.h"

namespace zelkor::drives {

struct PlacedDrive {
  std::string place;  // "01F0/A0", "slot 2 (0170/A0)"
  atapi::DriveRecord record;
};

// `transport` names the engine ("port-level"); `note`, when not empty, says why no drive could
// be reached and follows the list.
void PrintPlacedDrives(const std::string& transport, const std::vector<PlacedDrive>& drives,
                       const std::string& note, bool json, std::ostream& out);

}  // namespace zelkor::drives

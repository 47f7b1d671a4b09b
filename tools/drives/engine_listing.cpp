/*
 * Writes the listing of the drives that an engine names by their place. Each engine's list method
 * builds PlacedDrive entries and passes them here with its transport name and its note. The output
 * is either one JSON object on a single line or readable text with one block per drive.
 */
#include "engine_listing.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace zelkor::drives {

void PrintPlacedDrives(const std::string& transport, const std::vector<PlacedDrive>& drives,
                       const std::string& note, bool json, std::ostream& out) {
  if (json) {
    using Json = nlohmann::ordered_json;
    Json list = Json::array();
    for (std::size_t i = 0; i < drives.size(); ++i) {
      const atapi::DriveRecord& r = drives[i].record;
      list.push_back(Json{{"index", i},
                          {"place", drives[i].place},
                          {"vendor", r.vendor},
                          {"product", r.product},
                          {"revision", r.revision}});
    }
    Json listing{{"transport", transport}, {"drives", std::move(list)}};
    if (!note.empty()) listing["note"] = note;
    // Indent -1 keeps the object on one line. The replace handler puts a replacement character
    // where drive texts hold invalid UTF-8, where the default handler would throw.
    out << listing.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    return;
  }
  // One drive prints as "1 drive (port-level)"; zero or several drives take the plural.
  out << drives.size() << (drives.size() == 1 ? " drive" : " drives") << " (" << transport << ")\n";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const atapi::DriveRecord& r = drives[i].record;
    out << "[" << i << "] " << drives[i].place << "\n"
        << "    vendor \"" << r.vendor << "\"  product \"" << r.product << "\"  revision \""
        << r.revision << "\"\n";
  }
  if (!note.empty()) out << "(" << note << ")\n";
}

}  // namespace zelkor::drives

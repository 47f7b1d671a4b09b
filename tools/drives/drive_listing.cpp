/*
 * Lists every drive the engine finds and sends it only read commands. ListDrives wraps the
 * system's drive list in ReadOnlyDrives and drops ASPI on NT systems. It then builds one Listing
 * per drive index through Examine, which collects the record, the system address, the extended
 * identity and the flash identity with its profile. PrintText and PrintJson render the same
 * listings; the JSON form keeps every key for every drive and uses null where a value is absent.
 */
#include "drive_listing.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "atapi/bytes.h"
#include "atapi/drive_protocol.h"
#include "atapi/flash_profile_table.h"
#include "read_only_drives.h"

namespace zelkor::drives {

namespace {

// What one drive told. The optional fields stay empty when the drive could not be selected or did
// not answer that command; profileRecord stays -1 without a flash identity or a matching profile.
struct Listing {
  atapi::DriveRecord record;
  std::optional<platform::SystemAddress> systemAddress;
  std::optional<std::string> extendedTag;
  std::uint16_t extendedVersion = 0;
  bool banked = false;
  std::optional<std::array<std::uint8_t, 4>> flashId;
  int profileRecord = -1;
};

// Bytes {0x01, 0x02, 0xAB, 0xFF} give "01 02 AB FF"; that is 11 characters plus the terminator,
// well inside the 16-byte buffer.
std::string HexId(const std::array<std::uint8_t, 4>& id) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", id[0], id[1], id[2], id[3]);
  return text;
}

// The program's own address as adapter:path:target:lun, for example "1:0:0:0", compared as text
// against the system's address in PrintText.
std::string Address(const atapi::DriveRecord& r) {
  return std::to_string(r.hostAdapter) + ":" + std::to_string(r.pathId) + ":" +
         std::to_string(r.target) + ":" + std::to_string(r.lun);
}

std::string Address(const platform::SystemAddress& a) {
  return std::to_string(a.host) + ":" + std::to_string(a.channel) + ":" + std::to_string(a.target) +
         ":" + std::to_string(a.lun);
}

using Json = nlohmann::ordered_json;

// nlohmann's ordered_json keeps the keys in this insertion order in the output.
Json Address(long long adapter, long long path, long long target, long long lun) {
  return Json{{"adapter", adapter}, {"path", path}, {"target", target}, {"lun", lun}};
}

Listing Examine(atapi::AtapiDevice& device, int index, const platform::OpticalDrives& system) {
  Listing listing;
  // The index must be below DriveCount(), as the loop in ListDrives keeps it; the result of
  // DriveAt is dereferenced directly.
  listing.record = *device.DriveAt(index);
  if (!listing.record.rootPath.empty()) {
    // Looked up on the unwrapped system object passed in, and only for drives that have a root
    // path.
    listing.systemAddress = system.systemAddress(listing.record.rootPath);
  }
  // A drive that cannot be selected keeps only its record and address, and CloseDrive is not
  // reached for it.
  if (!device.SelectDrive(index)) return listing;
  if (device.IdentityCheck()) {
    const auto in = device.InBuffer();
    // The 8-byte tag is copied from the identity answer at kExtendedTagOffset; the version is read
    // big-endian from its own offset.
    listing.extendedTag = std::string(in.begin() + atapi::protocol::kExtendedTagOffset,
                                      in.begin() + atapi::protocol::kExtendedTagOffset + 8);
    listing.extendedVersion = atapi::GetBe16(in, atapi::protocol::kExtendedVersionOffset);
    // Only the low four bits of the layout byte are compared with the banked layout value.
    listing.banked =
        (in[atapi::protocol::kExtendedLayoutOffset] & 0x0F) == atapi::protocol::kBankedLayout;
  }
  if (device.ReadFlashId()) {
    std::array<std::uint8_t, 4> id{};
    std::copy_n(device.InBuffer().begin(), 4, id.begin());
    listing.flashId = id;
    // A negative result is shown as "no profile (unknown chip)" in text and as null in JSON.
    listing.profileRecord = atapi::AtapiDevice::FindProfile(id);
  }
  device.CloseDrive();
  return listing;
}

// Two steps: the record selects an entry of kGroupTable, and that entry selects the chip text in
// kProfileChips. A negative record gives an empty view.
std::string_view Chips(int record) {
  if (record < 0) return {};
  return atapi::kProfileChips[atapi::kGroupTable[std::size_t(record)]];
}

void PrintText(const std::vector<Listing>& drives, bool aspi, std::ostream& out) {
  // For example "1 drive (pass-through)" or "3 drives (ASPI)".
  out << drives.size() << (drives.size() == 1 ? " drive" : " drives") << " ("
      << (aspi ? "ASPI" : "pass-through") << ")\n";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const Listing& d = drives[i];
    const atapi::DriveRecord& r = d.record;
    // The system's address first, as its own tools show it; the program's where it differs.
    const std::string shown = d.systemAddress ? Address(*d.systemAddress) : Address(r);
    out << "[" << i << "] " << (r.rootPath.empty() ? "-" : r.rootPath) << "  address " << shown;
    if (shown != Address(r)) out << "  (program address " << Address(r) << ")";
    out << "\n"
        << "    vendor \"" << r.vendor << "\"  product \"" << r.product << "\"  revision \""
        << r.revision << "\"  long revision \"" << r.longRevision << "\"\n";
    if (!r.vendorInfo.empty()) out << "    vendor info \"" << r.vendorInfo << "\"\n";
    out << "    extended identity "
        << (d.extendedTag ? *d.extendedTag + " version " + std::to_string(d.extendedVersion)
                          : std::string("none"))
        << ", " << (d.banked ? "banked" : "not banked") << "\n";
    out << "    flash identity " << (d.flashId ? HexId(*d.flashId) : std::string("unreadable"));
    if (d.flashId) {
      if (d.profileRecord < 0) {
        out << ", no profile (unknown chip)";
      } else {
        out << ", profile record " << d.profileRecord;
        if (!Chips(d.profileRecord).empty()) out << " (" << Chips(d.profileRecord) << ")";
      }
    }
    out << "\n";
  }
}

void PrintJson(const std::vector<Listing>& drives, bool aspi, std::ostream& out) {
  Json list = Json::array();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const Listing& d = drives[i];
    const atapi::DriveRecord& r = d.record;
    // Built once and used both as the fallback for "address" and as "program_address".
    const Json program = Address(r.hostAdapter, r.pathId, r.target, r.lun);
    Json drive;
    drive["index"] = i;
    drive["root"] = r.rootPath;
    drive["address"] = d.systemAddress ? Address(d.systemAddress->host, d.systemAddress->channel,
                                                 d.systemAddress->target, d.systemAddress->lun)
                                       : program;
    drive["program_address"] = program;
    drive["vendor"] = r.vendor;
    drive["product"] = r.product;
    drive["revision"] = r.revision;
    drive["long_revision"] = r.longRevision;
    drive["vendor_info"] = r.vendorInfo;
    // Absent values become null rather than missing keys, so every drive object has the same keys.
    drive["extended_identity"] = d.extendedTag ? Json(*d.extendedTag) : Json(nullptr);
    drive["extended_version"] = d.extendedVersion;
    drive["banked"] = d.banked;
    drive["flash_id"] = d.flashId ? Json(HexId(*d.flashId)) : Json(nullptr);
    drive["profile_record"] = d.profileRecord >= 0 ? Json(d.profileRecord) : Json(nullptr);
    drive["profile_chips"] = d.profileRecord >= 0 ? Json(Chips(d.profileRecord)) : Json(nullptr);
    list.push_back(std::move(drive));
  }
  const Json listing{{"transport", aspi ? "aspi" : "pass-through"}, {"drives", std::move(list)}};
  // Drives report their texts in bytes; one that is not UTF-8 is shown as U+FFFD.
  out << listing.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

void ListDrives(atapi::DeviceServices services, bool json, std::ostream& out) {
  platform::OpticalDrives& system = *services.drives;
  // From here on the engine's commands pass through the read-only wrapper, while Examine still
  // gets the original `system` for its address lookups.
  ReadOnlyDrives readOnly(system);
  services.drives = &readOnly;
  // ASPI commands cannot be filtered at a handle; the listing stays with the pass-through
  // wherever the system has one.
  if (services.facts->family() == platform::OsFamily::WinNT) services.aspi = nullptr;
  atapi::AtapiDevice device(services, 1);

  std::vector<Listing> listed;
  // Drives are examined in engine order, so the printed index and the JSON "index" equal the
  // engine's drive number.
  for (int i = 0; i < device.DriveCount(); ++i) listed.push_back(Examine(device, i, system));
  if (json) {
    PrintJson(listed, device.UsesAspi(), out);
  } else {
    PrintText(listed, device.UsesAspi(), out);
    // The error note appears only in text output, and only when no drive was listed and the device
    // recorded a nonzero system error.
    if (listed.empty() && device.LastOsError() != 0) {
      out << "(a drive could not be opened: error " << device.LastOsError() << ")\n";
    }
  }
}

}  // namespace zelkor::drives

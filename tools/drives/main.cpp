// zelkor-drives: lists the CD/DVD drives the ATAPI engine finds, with what each tells about its
// firmware and flash, and never writes to a drive.
//   zelkor-drives [--json]
// With ZELKOR_SIM=FILE it lists the drives of that simulated machine, otherwise this machine's.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "atapi/atapi_device.h"
#include "atapi/bytes.h"
#include "atapi/drive_protocol.h"
#include "atapi/flash_profile_table.h"
#include "platform/json_lines.h"
#include "platform/linux/linux_platform.h"
#include "read_only_drives.h"
#include "sim/simulated_machine.h"

namespace {

using namespace zelkor;

struct Listing {
  atapi::DriveRecord record;
  std::optional<std::string> extendedTag;
  std::uint16_t extendedVersion = 0;
  bool banked = false;
  std::optional<std::array<std::uint8_t, 4>> flashId;
  int profileRecord = -1;
};

std::string HexId(const std::array<std::uint8_t, 4>& id) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", id[0], id[1], id[2], id[3]);
  return text;
}

std::string Address(const atapi::DriveRecord& r) {
  return std::to_string(r.hostAdapter) + ":" + std::to_string(r.pathId) + ":" +
         std::to_string(r.target) + ":" + std::to_string(r.lun);
}

Listing Examine(atapi::AtapiDevice& device, int index) {
  Listing listing;
  listing.record = *device.DriveAt(index);
  if (!device.SelectDrive(index)) return listing;
  if (device.IdentityCheck()) {
    const auto in = device.InBuffer();
    listing.extendedTag = std::string(in.begin() + atapi::protocol::kExtendedTagOffset,
                                      in.begin() + atapi::protocol::kExtendedTagOffset + 8);
    listing.extendedVersion = atapi::GetBe16(in, atapi::protocol::kExtendedVersionOffset);
    listing.banked =
        (in[atapi::protocol::kExtendedLayoutOffset] & 0x0F) == atapi::protocol::kBankedLayout;
  }
  if (device.ReadFlashId()) {
    std::array<std::uint8_t, 4> id{};
    std::copy_n(device.InBuffer().begin(), 4, id.begin());
    listing.flashId = id;
    listing.profileRecord = atapi::AtapiDevice::FindProfile(id);
  }
  device.CloseDrive();
  return listing;
}

std::string_view Chips(int record) {
  if (record < 0) return {};
  return atapi::kProfileChips[atapi::kGroupTable[std::size_t(record)]];
}

void PrintText(const std::vector<Listing>& drives, bool aspi) {
  std::cout << drives.size() << (drives.size() == 1 ? " drive" : " drives") << " ("
            << (aspi ? "ASPI" : "pass-through") << ")\n";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const Listing& d = drives[i];
    const atapi::DriveRecord& r = d.record;
    std::cout << "[" << i << "] " << (r.rootPath.empty() ? "-" : r.rootPath) << "  address "
              << Address(r) << "\n"
              << "    vendor \"" << r.vendor << "\"  product \"" << r.product << "\"  revision \""
              << r.revision << "\"  long revision \"" << r.longRevision << "\"\n";
    if (!r.vendorInfo.empty()) std::cout << "    vendor info \"" << r.vendorInfo << "\"\n";
    std::cout << "    extended identity "
              << (d.extendedTag ? *d.extendedTag + " version " + std::to_string(d.extendedVersion)
                                : std::string("none"))
              << ", " << (d.banked ? "banked" : "not banked") << "\n";
    std::cout << "    flash identity "
              << (d.flashId ? HexId(*d.flashId) : std::string("unreadable"));
    if (d.flashId) {
      if (d.profileRecord < 0) {
        std::cout << ", no profile (unknown chip)";
      } else {
        std::cout << ", profile record " << d.profileRecord;
        if (!Chips(d.profileRecord).empty()) std::cout << " (" << Chips(d.profileRecord) << ")";
      }
    }
    std::cout << "\n";
  }
}

void PrintJson(const std::vector<Listing>& drives, bool aspi) {
  using platform::json::Quote;
  std::ostringstream out;
  out << "{\"transport\":" << Quote(aspi ? "aspi" : "pass-through") << ",\"drives\":[";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const Listing& d = drives[i];
    const atapi::DriveRecord& r = d.record;
    if (i) out << ",";
    out << "{\"index\":" << i << ",\"root\":" << Quote(r.rootPath)
        << ",\"address\":{\"adapter\":" << r.hostAdapter << ",\"path\":" << r.pathId
        << ",\"target\":" << r.target << ",\"lun\":" << r.lun << "},\"vendor\":" << Quote(r.vendor)
        << ",\"product\":" << Quote(r.product) << ",\"revision\":" << Quote(r.revision)
        << ",\"long_revision\":" << Quote(r.longRevision)
        << ",\"vendor_info\":" << Quote(r.vendorInfo)
        << ",\"extended_identity\":" << (d.extendedTag ? Quote(*d.extendedTag) : "null")
        << ",\"extended_version\":" << d.extendedVersion
        << ",\"banked\":" << (d.banked ? "true" : "false")
        << ",\"flash_id\":" << (d.flashId ? Quote(HexId(*d.flashId)) : "null")
        << ",\"profile_record\":";
    if (d.profileRecord >= 0) {
      out << d.profileRecord << ",\"profile_chips\":" << Quote(Chips(d.profileRecord));
    } else {
      out << "null,\"profile_chips\":null";
    }
    out << "}";
  }
  out << "]}\n";
  std::cout << out.str();
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--json") {
      json = true;
    } else {
      std::cerr << "usage: zelkor-drives [--json]\n"
                   "Lists the CD/DVD drives and what they tell about their flash; never writes.\n"
                   "ZELKOR_SIM=FILE lists the drives of a simulated machine instead.\n";
      return argument == "--help" || argument == "-h" ? 0 : 2;
    }
  }
  std::unique_ptr<platform::Platform> machine;
  try {
    const char* simulated = std::getenv("ZELKOR_SIM");
    if (simulated && *simulated) {
      machine = sim::LoadSimulatedMachine(simulated);
    } else {
      machine = platform::MakeLinuxPlatform();
    }
  } catch (const std::exception& error) {
    std::cerr << "zelkor-drives: " << error.what() << "\n";
    return 1;
  }

  drives::ReadOnlyDrives readOnly(machine->opticalDrives());
  atapi::DeviceServices services =
      atapi::DeviceServices::Of(*machine, [](const std::string& text, const std::string& caption) {
        std::cerr << "zelkor-drives: " << caption << " " << text << "\n";
      });
  services.drives = &readOnly;
  // ASPI commands cannot be filtered at a handle; the listing stays with the pass-through
  // wherever the system has one.
  if (machine->systemFacts().family() == platform::OsFamily::WinNT) services.aspi = nullptr;
  atapi::AtapiDevice device(services, 1);

  std::vector<Listing> listed;
  for (int i = 0; i < device.DriveCount(); ++i) listed.push_back(Examine(device, i));
  if (json) {
    PrintJson(listed, device.UsesAspi());
  } else {
    PrintText(listed, device.UsesAspi());
    if (listed.empty() && device.LastOsError() != 0) {
      std::cout << "(a drive could not be opened: error " << device.LastOsError() << ")\n";
    }
  }
  return 0;
}

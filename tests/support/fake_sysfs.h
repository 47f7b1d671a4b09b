#pragma once
// A folder that stands in for /sys and /dev: block devices laid out as the kernel lays them out,
// for the Linux drive code to find.
#include <filesystem>
#include <fstream>
#include <string>

namespace zelkor::testing {

class FakeSysfs {
 public:
  // Starts `root` afresh with empty class/block and dev folders.
  explicit FakeSysfs(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(sysfs() / "class/block");
    std::filesystem::create_directories(dev());
  }
  ~FakeSysfs() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  std::filesystem::path sysfs() const { return root_ / "sys"; }
  std::filesystem::path dev() const { return root_ / "dev"; }

  // A block device: the class link, the device folder named by its SCSI address
  // ("host:channel:target:lun") and the device's peripheral type.
  void addDevice(const std::string& name, const std::string& address, const std::string& type) {
    namespace fs = std::filesystem;
    const fs::path device = sysfs() / "devices/pci0000:00/host" / address / address;
    fs::create_directories(device / "block" / name);
    std::ofstream(device / "type") << type << "\n";
    fs::create_directory_symlink("../..", device / "block" / name / "device");
    fs::create_directory_symlink(fs::relative(device / "block" / name, sysfs() / "class/block"),
                                 sysfs() / "class/block" / name);
  }

  // A device node that opens but is no SCSI device: every command fails at the transport.
  void addNode(const std::string& name) { std::ofstream(dev() / name) << "not a drive"; }

 private:
  std::filesystem::path root_;
};

}  // namespace zelkor::testing

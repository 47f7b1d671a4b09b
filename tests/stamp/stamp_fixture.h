#pragma once
// Files for the stamping tests: a scratch folder, sample firmware, the stamp target executable,
// and a way to run the tool in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "area_locator.h"
#include "file_io.h"
#include "image/stamped_area.h"
#include "sample_firmware.h"
#include "stamp_tool.h"

namespace zelkor::stamp::testing {

namespace fs = std::filesystem;

struct ToolRun {
  int exitCode = -1;
  std::string output, errors;
};

class StampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) /
           (std::string("zelkor-stamp-") + info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  static fs::path target() { return STAMP_TARGET_PATH; }

  fs::path firmware(const std::string& name, samplefw::SampleFirmwareRecipe recipe = {}) {
    return write(name, samplefw::MakeSampleFirmware(recipe));
  }

  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Runs `zelkor-stamp stamp TARGET -o dir/NAME args...` in this process.
  ToolRun stamp(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"stamp", target().string(), "-o", (dir_ / name).string()});
    return run(args);
  }

  static ToolRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun result;
    result.exitCode = RunTool(args, out, err);
    result.output = out.str();
    result.errors = err.str();
    return result;
  }

  fs::path dir_;
};

// A stamped executable read back: its bytes and a view of its stamped area.
class StampedFile {
 public:
  explicit StampedFile(const fs::path& path)
      : bytes_(ReadWholeFile(path)),
        offset_(LocateStampedArea(bytes_).offset),
        area_(std::span<std::uint8_t>(bytes_).subspan(offset_, image::kAreaSize)) {}
  StampedFile(const StampedFile&) = delete;
  StampedFile& operator=(const StampedFile&) = delete;

  const image::StampedArea& area() const { return area_; }
  std::size_t offset() const { return offset_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t offset_;
  image::StampedArea area_;
};

}  // namespace zelkor::stamp::testing

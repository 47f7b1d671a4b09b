// zelkor-samplefw: writes a sample firmware image (see sample_firmware.h).
#include <charconv>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sample_firmware.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelkor-samplefw -o FILE [--size N[K|M]] [--vendor TEXT] [--product TEXT]\n"
    "                       [--revision TEXT] [--offset N] [--seed N] [--trailer TEXT]\n"
    "\n"
    "Writes a firmware image of N bytes (default 2M) holding a standard INQUIRY record with\n"
    "the given vendor (default DVDRW), product (default 18X18X12X) and revision (default\n"
    "DU34) at byte offset --offset (default 4096). --trailer puts 16 printable characters at\n"
    "the end, which lets the program load an image file of any size.\n";

bool ParseSize(const std::string& text, std::size_t& value) {
  if (text.empty()) return false;
  std::size_t scale = 1;
  std::string digits = text;
  if (digits.back() == 'K' || digits.back() == 'k') scale = 1024;
  if (digits.back() == 'M' || digits.back() == 'm') scale = 1024 * 1024;
  if (scale != 1) digits.pop_back();
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  value *= scale;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  zelkor::samplefw::SampleFirmwareRecipe recipe;
  std::string output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= args.size()) {
      std::cerr << "zelkor-samplefw: " << arg << " needs a value (see --help)\n";
      return 2;
    }
    const std::string& value = args[++i];
    std::size_t number = 0;
    if (arg == "-o" || arg == "--output") {
      output = value;
    } else if (arg == "--vendor") {
      recipe.vendor = value;
    } else if (arg == "--product") {
      recipe.product = value;
    } else if (arg == "--revision") {
      recipe.revision = value;
    } else if (arg == "--trailer") {
      recipe.trailer = value;
    } else if ((arg == "--size" || arg == "--offset" || arg == "--seed") &&
               ParseSize(value, number)) {
      if (arg == "--size") recipe.size = number;
      if (arg == "--offset") recipe.recordOffset = number;
      if (arg == "--seed") recipe.seed = static_cast<std::uint32_t>(number);
    } else {
      std::cerr << "zelkor-samplefw: cannot use " << arg << " " << value << " (see --help)\n";
      return 2;
    }
  }
  if (output.empty()) {
    std::cerr << "zelkor-samplefw: give the output file with -o FILE\n";
    return 2;
  }
  try {
    const std::vector<std::uint8_t> image = zelkor::samplefw::MakeSampleFirmware(recipe);
    if (zelkor::samplefw::RevisionWouldBeSkipped(recipe)) {
      std::cerr << "zelkor-samplefw: note: the program's revision search skips this record\n";
    }
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!file.flush()) {
      std::cerr << "zelkor-samplefw: cannot write " << output << '\n';
      return 1;
    }
  } catch (const std::invalid_argument& error) {
    std::cerr << "zelkor-samplefw: " << error.what() << '\n';
    return 1;
  }
  return 0;
}

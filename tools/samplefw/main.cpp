// zelkor-samplefw: writes a sample firmware image (see sample_firmware.h).
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "sample_firmware.h"

// Returns 1 for a recipe MakeSampleFirmware rejects or a file that cannot be written, 0 once the
// image is written, and the parser's status when parsing ends the run.
int main(int argc, char** argv) {
  zelkor::samplefw::SampleFirmwareRecipe recipe;
  std::string output;
  CLI::App app(
      "Writes a firmware image holding a standard INQUIRY record with the given vendor, product "
      "and revision. --trailer puts 16 printable characters at the end, which lets the program "
      "load an image file of any size.",
      "zelkor-samplefw");
  app.add_option("-o,--output", output, "the image file to write")->required();
  // Sizes and offsets take K and M (1024 and 1024 * 1024), as in 2M or 128K.
  const auto sizes = CLI::AsSizeValue(false);
  // default_str only sets the text shown in help; the value used when --size is absent is
  // recipe.size's own 2 * 1024 * 1024, the same 2M.
  app.add_option("--size", recipe.size, "image length in bytes")
      ->default_str("2M")
      ->transform(sizes);
  app.add_option("--vendor", recipe.vendor, "vendor, up to 8 characters")->capture_default_str();
  app.add_option("--product", recipe.product, "product, up to 16 characters")
      ->capture_default_str();
  app.add_option("--revision", recipe.revision, "revision, 4 characters")->capture_default_str();
  app.add_option("--offset", recipe.recordOffset, "byte offset of the INQUIRY record")
      ->capture_default_str()
      ->transform(sizes);
  app.add_option("--seed", recipe.seed, "seed of the filler bytes")->capture_default_str();
  // Without --trailer, recipe.trailer stays empty and the image gets no trailer.
  app.add_option("--trailer", recipe.trailer, "16 printable characters at the end");
  if (const auto status = zelkor::tools::ParseCommandLine(app, argc, argv)) return *status;

  try {
    const std::vector<std::uint8_t> image = zelkor::samplefw::MakeSampleFirmware(recipe);
    // Only a note on standard error; the image is still written.
    if (zelkor::samplefw::RevisionWouldBeSkipped(recipe)) {
      std::cerr << "zelkor-samplefw: note: the program's revision search skips this record\n";
    }
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // A failed open leaves the stream failed, so the write does nothing, and this one check
    // reports both a failed open and a failed write.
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

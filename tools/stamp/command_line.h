#pragma once
// The zelkor-stamp command line:
//   zelkor-stamp stamp INPUT -o OUTPUT [settings...]
//   zelkor-stamp show [--json] EXECUTABLE
//   zelkor-stamp --help | --version
#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stamper.h"

namespace zelkor::stamp {

// A command line that does not parse; the tool prints the message and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StampCommand {
  std::filesystem::path input, output;
  StampRequest request;  // without image bytes and keys: RunStamp reads those
  std::array<std::optional<std::filesystem::path>, image::kMaxImages> imagePaths;
  std::array<std::optional<std::string>, image::kMaxImages> revisions;
  std::array<std::optional<Storage>, image::kMaxImages> storage;
  std::optional<std::filesystem::path> keyFile;
};

struct Command {
  enum class Kind : std::uint8_t { Help, Version, Stamp, Show } kind = Kind::Help;
  StampCommand stamp;
  std::filesystem::path showPath;
  bool showJson = false;
  std::string helpText;  // for Kind::Help: the help of the tool or of its command
};

Command ParseCommandLine(const std::vector<std::string>& args);  // args without the program
std::string VersionText();

}  // namespace zelkor::stamp

#pragma once
// How the tools end on their command lines: --help and --version print and end with 0, a
// command line that cannot be understood ends with a message and 2 (1 stays for refusals).
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

namespace zelkor::tools {

// Parses; returns the exit status when the tool is to end here.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << app.version() << '\n';
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << app.get_name() << ": " << error.what() << " (see --help)\n";
    return 2;
  }
}

}  // namespace zelkor::tools

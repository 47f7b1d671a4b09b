#pragma once
// Folders of this test program's own under the test temporary directory. Whole program runs
// leave their machines, transcripts and stamped programs there to be looked at after a
// failure; the folders of test programs that have ended are removed when the next one starts,
// so that repeated test runs do not fill the disk.
#include <filesystem>
#include <string>

namespace zelkor::testing {

// TempDir/<prefix><pid><suffix>, empty and ready; first removes every TempDir/<prefix><pid>...
// whose process is gone.
std::filesystem::path OwnTempFolder(const std::string& prefix, const std::string& suffix = "");

}  // namespace zelkor::testing

// A folder of one test run's own: created below the temporary folder the
// runner (run-on-display.mjs) gives the test process in TMPDIR, and removed
// by the runner once the test process and the engine processes it started
// have all ended. Nothing in the test removes it: the engine's processes
// outlive the windows and write into it until the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ph::platform::gtk {

// A new, empty folder, or "" when none could be made.
inline std::string runFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ph-gtk-contract-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace ph::platform::gtk

// The user's folders: home, the persistent website data and cache, and the
// download folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ph::host {

// HOME, else the user database entry; "" when neither names a folder.
std::string homeDirectory();

// Persistent website data and cache folders, named by the identifier under
// the XDG base directories ($XDG_DATA_HOME, else ~/.local/share; the cache
// likewise).
std::string websiteDataDirectory(std::string_view identifier);
std::string websiteCacheDirectory(std::string_view identifier);
// The client's own state ($XDG_STATE_HOME, else ~/.local/state), named by
// the identifier.
std::string stateDirectory(std::string_view identifier);

// Where downloads go: the desktop's download folder when it names one other
// than the home folder itself, else ~/Downloads; created if missing (with
// the home folder as the fallback when that fails), the current directory
// when there is no home folder.
std::string downloadsDirectory(const std::optional<std::string>& desktopDownloadFolder);

}  // namespace ph::host

// Download names: a free "name (n).ext" chosen and reserved in the download
// folder (host/desktop/user_dirs.h) before the engine writes to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ph::host {

// A suggested name reduced to a plain file name: the part after the last
// "/", control characters removed; "download" when nothing usable is left.
std::string safeDownloadName(std::string_view suggested);

// "report.pdf" -> "report (n).pdf"; a name without an extension gets no dot.
std::string numberedName(std::string_view name, unsigned n);

// Picks the first free name in `directory` (name, then name (1), name (2) ...)
// and reserves it by creating the file exclusively, so that nothing existing
// is ever overwritten. Returns the full path, or nullopt if none could be made.
std::optional<std::string> reserveDownloadPath(const std::string& directory, std::string_view suggested);

}  // namespace ph::host

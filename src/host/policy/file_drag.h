// Which drags are file drags: only a drag whose URI list carries file: URIs
// of this machine. Every other drag (a link, text, an image from a page)
// belongs to the page, as in a browser.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ph::host {

// The local paths of the file: URIs in `uris` (in order; other URIs are
// skipped), or nullopt when there is none and the drag is not a file drag.
// A file: URI names a local path when its host is empty or "localhost" and
// its path decodes to bytes without NUL or an encoded "/".
std::optional<std::vector<std::string>> fileDragPaths(const std::vector<std::string>& uris);

}  // namespace ph::host

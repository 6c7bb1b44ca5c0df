/*
 * Turns a drag's URI list into local paths: a URI that does not parse, is not file: or names
 * another host is dropped, and the drag is declined only when no path is left.
 */
#include "host/policy/file_drag.h"

#include "web/url/url.h"

namespace ph::host {

namespace {

std::optional<std::string> localPath(const std::string& uri) {
  auto url = web::parseUrl(uri);
  if (!url || url->scheme != "file") return std::nullopt;
  if (url->host && !url->host->empty() && *url->host != "localhost") return std::nullopt;
  std::string path;
  for (const std::string& segment : url->path) {
    std::string bytes = web::percentDecode(segment);
    // Checked after decoding: "a%2Fb" is one segment but would become "a/b", two path levels.
    if (bytes.find('/') != std::string::npos || bytes.find('\0') != std::string::npos) return std::nullopt;
    path += '/';
    path += bytes;
  }
  if (path.empty()) return std::string(1, '/');
  return path;
}

}  // namespace

std::optional<std::vector<std::string>> fileDragPaths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris)
    if (auto path = localPath(uri)) paths.push_back(std::move(*path));
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace ph::host

/*
 * Reduces a suggested name to a single path component, then claims a free variant of it by
 * creating an empty file. The creation itself tests whether the name is free, so nothing can take
 * the name between a check and the claim. The file stays behind as the reservation.
 */
#include "host/desktop/downloads.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace ph::host {

std::string safeDownloadName(std::string_view suggested) {
  size_t slash = suggested.find_last_of('/');
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get dropped as
  // control characters.
  for (unsigned char c : suggested) {
    if (c < 0x20 || c == 0x7f) continue;
    name.push_back(char(c));
  }
  if (name.empty() || name == "." || name == "..") return "download";
  if (name.size() > 200) {
    // Keep the extension of an overlong name; file systems stop at 255 bytes.
    size_t dot = name.rfind('.');
    std::string ext = (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) ? name.substr(dot) : "";
    // A 250-byte name ending in ".pdf" keeps 196 bytes plus the 4 of the extension; 200 leaves
    // room for numberedName's counter.
    name = name.substr(0, 200 - ext.size());
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    name += ext;
  }
  return name;
}

// ("archive.tar.gz", 2) gives "archive.tar (2).gz"; (".profile", 1) gives ".profile (1)".
std::string numberedName(std::string_view name, unsigned n) {
  // The extension starts at the last dot, unless that dot begins the name.
  size_t dot = name.rfind('.');
  std::string counter = " (" + std::to_string(n) + ")";
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + counter;
  return std::string(name.substr(0, dot)) + counter + std::string(name.substr(dot));
}

std::optional<std::string> reserveDownloadPath(const std::string& directory, std::string_view suggested) {
  std::string name = safeDownloadName(suggested);
  for (unsigned n = 0; n < 10000; ++n) {
    std::string path = directory + "/" + (n == 0 ? name : numberedName(name, n));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    // Only a taken name is worth another number; an error such as a missing folder would repeat
    // for each one.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ph::host

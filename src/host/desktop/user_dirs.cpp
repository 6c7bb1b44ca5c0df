/*
 * Works out the per-user folders from the environment, with the user database as the fallback for
 * the home folder. The data, cache and state paths are only put together as text; the download
 * folder is also created on disk, so asking for it can change the file system.
 */
#include "host/desktop/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ph::host {

std::string homeDirectory() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

namespace {

// A value that is not absolute is ignored, as the XDG rules ask: with XDG_CACHE_HOME=cache and
// home /home/u the result is /home/u/.cache.
std::string xdgDirectory(const char* variable, const char* underHome) {
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  std::string home = homeDirectory();
  // Without any home folder, a private folder of the current directory
  // rather than a shared temporary one.
  return (home.empty() ? std::string(".") : home) + "/" + underHome;
}

// Stops at one character, so "/" stays "/" while "/home/u//" becomes "/home/u".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool makeDirectory(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // create_directories returns false for a folder that already exists, so the outcome is judged by
  // what is there afterwards.
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::string websiteDataDirectory(std::string_view identifier) {
  return xdgDirectory("XDG_DATA_HOME", ".local/share") + "/" + std::string(identifier);
}

std::string websiteCacheDirectory(std::string_view identifier) {
  return xdgDirectory("XDG_CACHE_HOME", ".cache") + "/" + std::string(identifier);
}

std::string stateDirectory(std::string_view identifier) {
  return xdgDirectory("XDG_STATE_HOME", ".local/state") + "/" + std::string(identifier);
}

std::string downloadsDirectory(const std::optional<std::string>& desktopDownloadFolder) {
  std::string home = homeDirectory();
  if (home.empty()) {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : ".";
  }
  // A download folder equal to the home folder means the desktop has
  // switched it off (xdg-user-dirs writes "$HOME/").
  if (desktopDownloadFolder && !desktopDownloadFolder->empty() && desktopDownloadFolder->front() == '/' &&
      withoutTrailingSlashes(*desktopDownloadFolder) != withoutTrailingSlashes(home)) {
    if (makeDirectory(*desktopDownloadFolder)) return *desktopDownloadFolder;
  }
  // Also reached when the desktop's own folder could not be created.
  std::string dir = home + "/Downloads";
  return makeDirectory(dir) ? dir : home;
}

}  // namespace ph::host

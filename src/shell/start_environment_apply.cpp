// Reads the environment and the display for start_environment.h and applies
// its changes to this process's environment, which the engine's processes
// and their sandbox inherit.
#include <sys/stat.h>

#include <cstdlib>

#include "shell/start_environment.h"
#include "shell/start_environment_apply.h"
#include "web/log_line.h"

namespace ph::shell {

namespace {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> readVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void apply(const EnvironmentChange& change) {
  if (change.value) {
    ::setenv(change.variable.c_str(), change.value->c_str(), 1);
  } else {
    ::unsetenv(change.variable.c_str());
  }
  if (!change.line.empty()) web::writeLogLine(change.line);
}

}  // namespace

void settleStartEnvironment() {
  for (const auto& change : startEnvironmentChanges(readVariable, pathExists)) apply(change);
}

void settleAccessibilityBus(const platform::Platform& platform) {
  // A bus named in the environment was settled before the window system.
  if (const char* named = std::getenv("AT_SPI_BUS_ADDRESS"); named && *named) return;
  AccessibilityBusSources sources{platform.displayAccessibilityBus(),
                                  [&platform] { return platform.sessionAccessibilityBus(); }};
  if (auto change = accessibilityChange(sources, pathExists)) apply(*change);
}

}  // namespace ph::shell

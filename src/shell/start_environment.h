// What the environment hands the web engine's sandbox, checked before the
// engine starts. The sandbox (bubblewrap) mounts the folders of the buses
// it is handed, and the engine ends the whole program (SIGTRAP, "Failed to
// fully launch dbus-proxy") when one of them is not there: an accessibility
// bus whose folder went with an old profile, a session bus address of a
// session that has ended. Whatever names something that is not there is
// left out of this run's environment, each with one line on standard error
// saying what and why; the web process keeps its sandbox.
//
// The decisions are made here on what was read; reading the environment
// and the display, and applying the changes, is done by the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ph::shell {

// Whether something (a folder, a socket, any file) is at `path`.
using PathExists = std::function<bool(const std::string& path)>;
// The value of an environment variable, nullopt when it is not set.
using ReadVariable = std::function<std::optional<std::string>(const char* name)>;

// One change to the environment of this run.
struct EnvironmentChange {
  std::string variable;
  std::optional<std::string> value;  // nullopt: the variable is removed
  std::string line;                  // what is left out and why ("" for a change that goes with another)
};

// The socket a D-Bus address names that is not there: the first path of
// its "unix:path=" entries (';'-separated, values unescaped) when every
// entry is such a path and none is there. nullopt when the address can be
// reached, or names a transport that cannot be checked beforehand
// (abstract sockets, TCP, "autolaunch:").
std::optional<std::string> missingBusSocket(std::string_view address, const PathExists& exists);

// The changes for the variables read before the window system starts, in
// the order they are applied: XDG_RUNTIME_DIR that is not a folder;
// DBUS_SESSION_BUS_ADDRESS and AT_SPI_BUS_ADDRESS whose socket is not
// there (for the accessibility bus, the toolkit's bridge to it goes too:
// NO_AT_BRIDGE); LD_LIBRARY_PATH entries that name nothing (the others are
// kept).
std::vector<EnvironmentChange> startEnvironmentChanges(const ReadVariable& read, const PathExists& exists);

// The accessibility bus the display names (the AT_SPI_BUS property of an X
// display) and the one the session bus's accessibility service answers
// (asked only when needed: it may start the service).
struct AccessibilityBusSources {
  std::optional<std::string> display;
  std::function<std::optional<std::string>()> sessionBus;
};

// Accessibility off for this run (the engine handed an address that leads
// nowhere and mounts nothing) when the bus the engine would be handed is
// not there: the display's bus is not there and the session bus answers
// none, or one that is not there either. nullopt while a bus is reachable,
// or none is named (the engine then has none to mount).
std::optional<EnvironmentChange> accessibilityChange(const AccessibilityBusSources& sources, const PathExists& exists);

// The address accessibilityChange() hands the engine: an abstract socket
// nobody listens on, which needs no folder in the sandbox.
inline constexpr std::string_view kNoAccessibilityBus = "unix:abstract=/com/varnel/hall/no-accessibility-bus";

}  // namespace ph::shell

/*
 * Turns what the environment and the bus sources say into a list of changes for the caller to
 * apply. startEnvironmentChanges() looks at four variables independently of each other, while
 * accessibilityChange() handles a bus found outside the environment and yields at most one change.
 * Both judge bus addresses with missingBusSocket(), where no value means the address is left
 * alone. The caller's callbacks do all lookups, so nothing here touches the process itself.
 */
#include "shell/start_environment.h"

#include "web/ascii.h"
#include "web/log_line.h"

namespace ph::shell {

namespace {

constexpr std::string_view kPrefix = "PelorinHall: ";

// The value of `key` in one address entry's "key=value,key=value" list,
// with its %XX escapes undone.
std::optional<std::string> entryValue(std::string_view pairs, std::string_view key) {
  // Each round cuts one pair off the front; the first pair with the wanted key wins, and pairs
  // without "=" are skipped.
  while (!pairs.empty()) {
    const size_t comma = pairs.find(',');
    std::string_view pair = pairs.substr(0, comma);
    pairs = comma == std::string_view::npos ? std::string_view() : pairs.substr(comma + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos || pair.substr(0, equals) != key) continue;
    std::string_view raw = pair.substr(equals + 1);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      // Two hex digits must follow: "%20" becomes 2 * 16 + 0 = 32, a space. A cut-off or malformed
      // escape is copied as it stands.
      if (raw[i] == '%' && i + 2 < raw.size() && web::hexValue(raw[i + 1]) >= 0 && web::hexValue(raw[i + 2]) >= 0) {
        value += char(web::hexValue(raw[i + 1]) * 16 + web::hexValue(raw[i + 2]));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    return value;
  }
  return std::nullopt;
}

std::string quoted(std::string_view value) { return "\"" + web::escapeLogText(value) + "\""; }

}  // namespace

std::optional<std::string> missingBusSocket(std::string_view address, const PathExists& exists) {
  std::optional<std::string> firstMissing;
  // Tells an address with no entries, such as ";", from one whose entries were all checked.
  bool any = false;
  while (!address.empty()) {
    const size_t semicolon = address.find(';');
    std::string_view entry = address.substr(0, semicolon);
    address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    if (entry.empty()) continue;
    any = true;
    // One entry that cannot be checked settles the whole address, even after missing sockets,
    // since a client may still connect through it.
    if (entry.substr(0, 5) != "unix:") return std::nullopt;
    std::optional<std::string> path = entryValue(entry.substr(5), "path");
    if (!path || path->empty()) return std::nullopt;  // abstract, tmpdir, dir, runtime
    if (exists(*path)) return std::nullopt;
    // Later missing paths are not kept, but the loop goes on because a later entry may exist. With
    // /a gone and /b present, "unix:path=/a;unix:path=/b" gives nullopt; with both gone it gives
    // /a.
    if (!firstMissing) firstMissing = std::move(path);
  }
  return any ? firstMissing : std::nullopt;
}

std::vector<EnvironmentChange> startEnvironmentChanges(const ReadVariable& read, const PathExists& exists) {
  std::vector<EnvironmentChange> changes;
  // The runtime folder first: without it the session bus is not looked for
  // in it either.
  if (auto runtime = read("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && !exists(*runtime + "/.")) {
    // The "/." added in the test makes a plain file at that path fail the lookup, so only a folder
    // passes.
    changes.push_back({"XDG_RUNTIME_DIR", std::nullopt,
                       std::string(kPrefix) + "XDG_RUNTIME_DIR " + quoted(*runtime) +
                           " is not a folder: left out for this run (the engine would make it)"});
  }
  if (auto session = read("DBUS_SESSION_BUS_ADDRESS"); session && !session->empty()) {
    if (auto missing = missingBusSocket(*session, exists)) {
      changes.push_back({"DBUS_SESSION_BUS_ADDRESS", std::nullopt,
                         std::string(kPrefix) + "the session bus " + quoted(*session) + " is not there (no " +
                             quoted(*missing) + "): this run goes without a session bus"});
    }
  }
  if (auto a11y = read("AT_SPI_BUS_ADDRESS"); a11y && !a11y->empty()) {
    if (auto missing = missingBusSocket(*a11y, exists)) {
      // The variable is pointed at a dead address, not removed: settleAccessibilityBus() returns
      // early when it finds it set, so the display's bus is not looked up afterwards.
      changes.push_back({"AT_SPI_BUS_ADDRESS", std::string(kNoAccessibilityBus),
                         std::string(kPrefix) + "accessibility is off for this run: its bus " + quoted(*a11y) +
                             " (AT_SPI_BUS_ADDRESS) is not there (no " + quoted(*missing) + ")"});
      // The toolkit's own bridge, which would try the same bus, stays off too.
      changes.push_back({"NO_AT_BRIDGE", "1", ""});
    }
  }
  if (auto libraries = read("LD_LIBRARY_PATH"); libraries && !libraries->empty()) {
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
    std::string_view rest = *libraries;
    for (;;) {
      const size_t colon = rest.find(':');
      std::string entry(rest.substr(0, colon));
      // An empty entry is the current folder, which is there.
      (entry.empty() || exists(entry) ? kept : dropped).push_back(entry);
      // Tested after the entry is stored, so the last one is not lost: "/a:" yields "/a" and an
      // empty entry.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (!dropped.empty()) {
      std::string names;
      for (const auto& d : dropped) names += (names.empty() ? "" : ", ") + quoted(d);
      // An optional tells "nothing kept", which removes the variable, from a kept empty entry,
      // which stays as "". With /gone missing, "/a:/gone:/b" becomes "/a:/b".
      std::optional<std::string> value;
      for (const auto& k : kept) value = value ? *value + ":" + k : k;
      changes.push_back({"LD_LIBRARY_PATH", value,
                         std::string(kPrefix) + "LD_LIBRARY_PATH names " + names +
                             (dropped.size() == 1 ? ", which is" : ", which are") +
                             " not there: left out for this run"});
    }
  }
  return changes;
}

std::optional<EnvironmentChange> accessibilityChange(const AccessibilityBusSources& sources, const PathExists& exists) {
  std::optional<std::string> stale;
  std::string from;
  if (sources.display) {
    auto missing = missingBusSocket(*sources.display, exists);
    // A display bus that is present or cannot be checked ends the search, so the session bus is
    // not asked and no service is started.
    if (!missing) return std::nullopt;
    stale = sources.display;
    from = "the display's AT_SPI_BUS";
  }
  // The display names no bus, or one that is gone: the session bus's
  // service is what the engine asks then, and it may have a new one.
  if (std::optional<std::string> answer = sources.sessionBus ? sources.sessionBus() : std::nullopt) {
    // A usable answer here means no change, even when the display's own bus was found missing
    // above.
    if (!missingBusSocket(*answer, exists)) return std::nullopt;
    stale = answer;
    from = "the session bus's accessibility service";
  }
  // Reached with a value when the display's bus is gone and the session bus gave no answer, or
  // when its answer is missing too; empty when neither named a bus.
  if (!stale) return std::nullopt;
  return EnvironmentChange{"AT_SPI_BUS_ADDRESS", std::string(kNoAccessibilityBus),
                           std::string(kPrefix) + "accessibility is off for this run: its bus " + quoted(*stale) +
                               " (" + from + ") is not there"};
}

}  // namespace ph::shell

#include "shell/start_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace ph::shell {
namespace {

// A file system of the given paths only.
PathExists only(std::set<std::string> paths) {
  return [paths = std::move(paths)](const std::string& p) { return paths.count(p) > 0; };
}

ReadVariable variables(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(MissingBusSocket, OnlyAddressesMadeOfSocketPathsThatAreAllGoneAreMissing) {
  const PathExists there = only({"/run/user/1000/bus", "/tmp/dir with space/bus"});
  struct Case {
    std::string address;
    std::optional<std::string> missing;
  };
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", std::nullopt},
      {"unix:path=/home/old/.cache/at-spi/bus_0,guid=0123456789abcdef", "/home/old/.cache/at-spi/bus_0"},
      {"unix:guid=abc,path=/gone/bus", "/gone/bus"},
      // Escaped values are unescaped before they are looked for.
      {"unix:path=/tmp/dir%20with%20space/bus", std::nullopt},
      {"unix:path=/tmp/gone%2fbus%zz", "/tmp/gone/bus%zz"},
      // One entry that can be reached is enough; the first missing is named.
      {"unix:path=/gone/a;unix:path=/run/user/1000/bus", std::nullopt},
      {"unix:path=/gone/a;unix:path=/gone/b", "/gone/a"},
      // What cannot be checked beforehand is left to the engine.
      {"unix:abstract=/tmp/dbus-abc", std::nullopt},
      {"unix:tmpdir=/tmp", std::nullopt},
      {"unix:path=/gone/a;tcp:host=localhost,port=1234", std::nullopt},
      {"autolaunch:", std::nullopt},
      {"disabled:", std::nullopt},
      {"unix:path=", std::nullopt},
      {"", std::nullopt},
      {";;", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(missingBusSocket(c.address, there), c.missing) << c.address;
}

TEST(StartEnvironment, LeavesOutWhatNamesNothingAndSaysWhy) {
  const PathExists there = only({"/run/user/1000/.", "/run/user/1000/bus", "/usr/lib/extra", "relative/lib"});
  auto changes =
      startEnvironmentChanges(variables({
                                  {"XDG_RUNTIME_DIR", "/run/user/4242"},
                                  {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/4242/bus"},
                                  {"AT_SPI_BUS_ADDRESS", "unix:path=/home/u/.cache/at-spi/bus_0"},
                                  {"LD_LIBRARY_PATH", "/usr/lib/extra:/opt/gone\x1b[2J::relative/lib:/gone2"},
                              }),
                              there);
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0].variable, "XDG_RUNTIME_DIR");
  EXPECT_EQ(changes[0].value, std::nullopt);
  EXPECT_NE(changes[0].line.find("\"/run/user/4242\" is not a folder"), std::string::npos) << changes[0].line;
  EXPECT_EQ(changes[1].variable, "DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(changes[1].value, std::nullopt);
  EXPECT_NE(changes[1].line.find("without a session bus"), std::string::npos) << changes[1].line;
  EXPECT_EQ(changes[2].variable, "AT_SPI_BUS_ADDRESS");
  EXPECT_EQ(changes[2].value, std::string(kNoAccessibilityBus));
  EXPECT_NE(changes[2].line.find("accessibility is off for this run"), std::string::npos) << changes[2].line;
  EXPECT_EQ(changes[3].variable, "NO_AT_BRIDGE");
  EXPECT_EQ(changes[3].value, std::string("1"));
  EXPECT_EQ(changes[3].line, "");
  EXPECT_EQ(changes[4].variable, "LD_LIBRARY_PATH");
  // The entries that are there stay, empty ones (the current folder) too.
  EXPECT_EQ(changes[4].value, std::string("/usr/lib/extra::relative/lib"));
  EXPECT_NE(changes[4].line.find(R"("/opt/gone\u001b[2J", "/gone2", which are not there)"), std::string::npos)
      << changes[4].line;
  for (const auto& c : changes) EXPECT_EQ(c.line.find('\x1b'), std::string::npos) << c.line;
}

TEST(StartEnvironment, ChangesNothingThatIsThereOrUnset) {
  const PathExists there = only({"/run/user/1000/.", "/run/user/1000/bus", "/run/user/1000/at-spi/bus", "/usr/lib"});
  EXPECT_TRUE(startEnvironmentChanges(variables({
                                          {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
                                          {"AT_SPI_BUS_ADDRESS", "unix:path=/run/user/1000/at-spi/bus"},
                                          {"LD_LIBRARY_PATH", "/usr/lib"},
                                      }),
                                      there)
                  .empty());
  EXPECT_TRUE(startEnvironmentChanges(variables({}), there).empty());
  // Set but empty: nothing is named.
  EXPECT_TRUE(startEnvironmentChanges(variables({{"XDG_RUNTIME_DIR", ""},
                                                 {"DBUS_SESSION_BUS_ADDRESS", ""},
                                                 {"AT_SPI_BUS_ADDRESS", ""},
                                                 {"LD_LIBRARY_PATH", ""}}),
                                      there)
                  .empty());
  // A runtime "folder" that is a file is no folder.
  auto file = startEnvironmentChanges(variables({{"XDG_RUNTIME_DIR", "/usr/lib"}}), there);
  ASSERT_EQ(file.size(), 1u);
  // A library path of gone entries only is removed whole.
  auto gone = startEnvironmentChanges(variables({{"LD_LIBRARY_PATH", "/gone"}}), there);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].value, std::nullopt);
  EXPECT_NE(gone[0].line.find("\"/gone\", which is not there"), std::string::npos) << gone[0].line;
}

TEST(AccessibilityChange, OffOnlyWhileTheBusTheEngineWouldBeHandedIsUnreachable) {
  const PathExists there = only({"/run/user/1000/at-spi/bus_0"});
  const std::string live = "unix:path=/run/user/1000/at-spi/bus_0,guid=1";
  const std::string stale = "unix:path=/home/old/.cache/at-spi/bus_0,guid=2";
  int asked = 0;
  auto answers = [&asked](std::optional<std::string> a) {
    return [&asked, a] {
      ++asked;
      return a;
    };
  };

  // The display names a live bus: the session bus is not asked.
  EXPECT_EQ(accessibilityChange({live, answers(stale)}, there), std::nullopt);
  EXPECT_EQ(asked, 0);
  // The display's bus is gone, but the service has a live one (a new
  // launcher): accessibility stays on.
  EXPECT_EQ(accessibilityChange({stale, answers(live)}, there), std::nullopt);
  EXPECT_EQ(asked, 1);
  // No display property (Wayland), the service answers a live bus.
  EXPECT_EQ(accessibilityChange({std::nullopt, answers(live)}, there), std::nullopt);
  // Nothing names a bus: the engine has none to mount.
  EXPECT_EQ(accessibilityChange({std::nullopt, answers(std::nullopt)}, there), std::nullopt);
  EXPECT_EQ(accessibilityChange({std::nullopt, {}}, there), std::nullopt);

  // The service still answers the bus whose folder went with the old
  // profile: off, naming it.
  auto off = accessibilityChange({std::nullopt, answers(stale)}, there);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->variable, "AT_SPI_BUS_ADDRESS");
  EXPECT_EQ(off->value, std::string(kNoAccessibilityBus));
  EXPECT_NE(off->line.find("session bus's accessibility service"), std::string::npos) << off->line;
  EXPECT_NE(off->line.find("/home/old/.cache/at-spi/bus_0"), std::string::npos) << off->line;
  // The display's bus is gone and no session bus answers.
  auto displayOnly = accessibilityChange({stale, answers(std::nullopt)}, there);
  ASSERT_TRUE(displayOnly);
  EXPECT_NE(displayOnly->line.find("the display's AT_SPI_BUS"), std::string::npos) << displayOnly->line;
  // A hostile property cannot forge lines.
  auto hostile = accessibilityChange({"unix:path=/gone\n\xe2\x80\xae"
                                      "fake line",
                                      {}},
                                     there);
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->line.find('\n'), std::string::npos);
  EXPECT_NE(hostile->line.find("\\n\\u202efake line"), std::string::npos) << hostile->line;
}

}  // namespace
}  // namespace ph::shell

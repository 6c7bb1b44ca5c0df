/*
 * Checks how a window's size, maximized state and place are kept as text and put back into the
 * options of a new window. The first two tests cover the text: what the writer produces must be
 * read back equal, and a text that departs from that form must give no geometry at all. The last
 * one applies a saved geometry to default options against a list of monitors, where size and place
 * are judged separately.
 */
#include "host/window/window_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace ph::host {
namespace {

using Monitor = platform::Platform::MonitorArea;

TEST(WindowGeometryFile, WhatIsWrittenIsReadBack) {
  // The last row sits on the limits: 100000 is still a valid width and 1 a valid height, and a
  // place may reach 100000 either way.
  const WindowGeometry cases[] = {
      {1300, 880, false, std::nullopt},
      {360, 560, true, std::nullopt},
      {1100, 760, false, platform::LogicalPosition{-40, 1200}},
      {100000, 1, true, platform::LogicalPosition{100000, -100000}},
  };
  for (const auto& g : cases) {
    auto back = readWindowGeometry(writeWindowGeometry(g));
    ASSERT_TRUE(back) << writeWindowGeometry(g);
    EXPECT_EQ(*back, g) << writeWindowGeometry(g);
  }
  // Pins the exact text, so that a change made to writer and reader alike, which the round trip
  // cannot notice, still fails here.
  EXPECT_EQ(writeWindowGeometry({1300, 880, true, platform::LogicalPosition{12, 34}}),
            "width 1300\nheight 880\nmaximized 1\nx 12\ny 34\n");
}

TEST(WindowGeometryFile, AnythingElseIsNoGeometry) {
  // One bad line voids the whole text; the good lines before it are not used.
  const std::string refused[] = {
      "",
      "width 1300\nheight 880\n",                             // no maximized
      "width 1300\nheight 880\nmaximized 0",                  // last line unended
      "width 1300\nheight 880\nmaximized 2\n",                // not 0 or 1
      "width 0\nheight 880\nmaximized 0\n",                   // empty
      "width -5\nheight 880\nmaximized 0\n",                  // negative
      "width 100001\nheight 880\nmaximized 0\n",              // too large
      "width 99999999999999999999\nheight 1\nmaximized 0\n",  // past long
      "width 1300\nwidth 1300\nheight 880\nmaximized 0\n",    // repeated
      "width 1300\nheight 880\nmaximized 0\nx 5\n",           // x without y
      "width 1300\nheight 880\nmaximized 0\nx 5\ny 200001\n",
      "width 1300\nheight 880\nmaximized 0\nfullscreen 1\n",  // unknown key
      "width  1300\nheight 880\nmaximized 0\n",               // two spaces
      "width 1300 \nheight 880\nmaximized 0\n",               // trailing space
      "width 0x514\nheight 880\nmaximized 0\n",
      "width +1300\nheight 880\nmaximized 0\n",
      "width 1300\r\nheight 880\nmaximized 0\n",
      std::string("width 1300\0\nheight 880\nmaximized 0\n", 33),
      "\n",
      "width 1300\nheight 880\nmaximized 0\n" + std::string(5000, '\n'),
      "\xff\xfe garbage",
  };
  for (const auto& text : refused) EXPECT_FALSE(readWindowGeometry(text)) << text;
}

TEST(WindowGeometryApply, KeepsWhatFitsAMonitorAndDropsWhatDoesNot) {
  // A monitor is x, y, width, height, so the second one spans 1600 to 4160 across.
  const std::vector<Monitor> one = {{0, 0, 1600, 1000}};
  const std::vector<Monitor> two = {{0, 0, 1600, 1000}, {1600, 0, 2560, 1440}};
  // Applying a geometry changes the options, so each case starts from fresh ones.
  auto base = [] {
    platform::WindowOptions o;
    o.innerSize = {1100, 760};
    o.minInnerSize = platform::LogicalSize{360, 560};
    return o;
  };
  struct Case {
    const char* what;
    WindowGeometry saved;
    std::vector<Monitor> monitors;
    double width, height;
    bool maximized;
    std::optional<std::pair<double, double>> position;
  };
  // A width of 2000 exceeds the single 1600 monitor, so the saved state goes entirely and 1100 by
  // 760 stays, not maximized. With the second monitor 2000 by 1200 fits into 2560 by 1440. A bad
  // place alone costs only the place: at x 1500 just 100 units of a 1300 wide window would show,
  // so the size is kept and the position left unset.
  const Case cases[] = {
      {"size and place kept",
       {1300, 880, false, platform::LogicalPosition{100, 50}},
       one,
       1300,
       880,
       false,
       {{100, 50}}},
      {"maximized kept with its size", {1300, 880, true, std::nullopt}, one, 1300, 880, true, std::nullopt},
      {"too large for every monitor: all dropped",
       {2000, 880, true, platform::LogicalPosition{0, 0}},
       one,
       1100,
       760,
       false,
       std::nullopt},
      {"large, fits the second monitor",
       {2000, 1200, false, platform::LogicalPosition{1700, 100}},
       two,
       2000,
       1200,
       false,
       {{1700, 100}}},
      {"on a monitor that is gone: centred",
       {1300, 880, false, platform::LogicalPosition{1700, 100}},
       one,
       1300,
       880,
       false,
       std::nullopt},
      {"above the screen: centred",
       {1300, 880, false, platform::LogicalPosition{100, -30}},
       one,
       1300,
       880,
       false,
       std::nullopt},
      {"title bar off the right edge: centred",
       {1300, 880, false, platform::LogicalPosition{1500, 10}},
       one,
       1300,
       880,
       false,
       std::nullopt},
      {"below the minimum: raised to it", {100, 100, false, std::nullopt}, one, 360, 560, false, std::nullopt},
      {"monitors unknown: size kept, place not",
       {1300, 880, false, platform::LogicalPosition{100, 50}},
       {},
       1300,
       880,
       false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    platform::WindowOptions o = base();
    applyWindowGeometry(o, c.saved, c.monitors);
    EXPECT_EQ(o.innerSize.width, c.width) << c.what;
    EXPECT_EQ(o.innerSize.height, c.height) << c.what;
    EXPECT_EQ(o.maximized, c.maximized) << c.what;
    EXPECT_FALSE(o.fullscreen) << c.what;
    // Fatal, because the position is dereferenced below whenever one is expected.
    ASSERT_EQ(o.position.has_value(), c.position.has_value()) << c.what;
    if (c.position) {
      EXPECT_EQ(o.position->x, c.position->first) << c.what;
      EXPECT_EQ(o.position->y, c.position->second) << c.what;
    }
  }
}

}  // namespace
}  // namespace ph::host

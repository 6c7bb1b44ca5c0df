/*
 * Tests how a policy text becomes an ordered directive map, is searched and extended, and is
 * written back as text. The sources of a directive are either a list or one string, and both forms
 * have to behave alike when extended and serialized.
 */
#include "web/csp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ph::web {
namespace {

using namespace std::string_literals;

TEST(Csp, ParseAndSerialize) {
  using L = std::vector<std::string>;
  // std::get throws if the sources are held as a string, so this also checks that parsing yields
  // lists.
  auto list = [](const CspSources& s) { return std::get<L>(s); };
  CspDirectiveMap m = parseCspPolicy(" default-src 'self' ;script-src  a b; img-src *; script-src c");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].first, "default-src");
  EXPECT_EQ(list(m[0].second), (L{"'self'"}));
  EXPECT_EQ(m[1].first, "script-src");
  // The replaced directive keeps its first position, ahead of img-src.
  EXPECT_EQ(list(m[1].second), (L{"c"}));  // the later one replaces the earlier
  EXPECT_EQ(m[2].first, "img-src");
  EXPECT_EQ(list(m[2].second), (L{"*"}));

  CspDirectiveMap spaced = parseCspPolicy("script-src  a");
  EXPECT_EQ(list(spaced[0].second), (L{"", "a"}));  // consecutive spaces keep empty sources
  EXPECT_EQ(serializeCsp(spaced), "script-src  a");
  EXPECT_EQ(serializeCsp(parseCspPolicy("a b c;d e")), "a b c; d e");
  // A string is written unchanged, and an empty list still leaves the space after the name.
  EXPECT_EQ(serializeCsp({{"x", "one two"s}, {"y", L{}}}), "x one two; y ");
}

TEST(Csp, FindContainAndAddSources) {
  using L = std::vector<std::string>;
  CspDirectiveMap map{{"script-src", L{"'self'", "a"}}, {"style-src", "'self' b"s}};
  ASSERT_NE(findCspDirective(map, "style-src"), nullptr);
  EXPECT_EQ(findCspDirective(map, "img-src"), nullptr);
  EXPECT_EQ(findCspDirective(map, "Script-Src"), nullptr);  // names compare exactly

  const struct {
    CspSources sources;
    std::string source;
    bool contained;
  } cases[] = {
      {L{"'self'", "a"}, "'self'", true},
      {L{"'self'", "a"}, "b", false},
      {"'self' b"s, "'self'", true},
      {"'self' b"s, "b", true},
      {"'self'"s, "'self'", false},  // a lone source text has no space next to it
      {""s, "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cspSourcesContain(c.sources, c.source), c.contained) << c.source;

  // The returned pointer leads into the map, so adding through it changes what is serialized
  // below.
  addCspSource(*findCspDirective(map, "script-src"), "'nonce-1'");
  addCspSource(*findCspDirective(map, "style-src"), "'nonce-2'");
  EXPECT_EQ(serializeCsp(map), "script-src 'self' a 'nonce-1'; style-src 'self' b 'nonce-2'");
}

}  // namespace
}  // namespace ph::web

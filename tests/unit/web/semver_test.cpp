/*
 * Tests parsing, writing and ordering of semantic versions, mostly from tables of version texts.
 * Valid texts must come back unchanged from toString(), and invalid ones must fail with a message
 * that starts in a fixed way. The ordering tests parse both sides through one helper and compare
 * the results in both directions. Equality is tested apart from precedence, because the two treat
 * build metadata differently.
 */
#include "web/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ph::web {
namespace {

// For texts a test knows to be valid, so that a comparison fits in one expression. If parsing
// fails, this records a test failure with the parser's message and returns a default SemVer, so
// the caller goes on without reading a missing value.
SemVer parsed(std::string_view text) {
  auto r = parseSemVer(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : SemVer{};
}

TEST(SemVer, ParsesParts) {
  const SemVer v = parsed("1.0.0");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.patch, 0u);
  EXPECT_TRUE(v.preRelease.empty());
  EXPECT_TRUE(v.build.empty());

  // Identifiers are split at dots alone, so "x-y-z" and "--" each stay whole. The build part may
  // hold "001", while a pre-release number with a leading zero is rejected.
  const SemVer w = parsed("10.20.30-alpha.1.x-y-z.--+001.exp-sha.5114f85");
  EXPECT_EQ(w.major, 10u);
  EXPECT_EQ(w.minor, 20u);
  EXPECT_EQ(w.patch, 30u);
  EXPECT_EQ(w.preRelease, (std::vector<std::string>{"alpha", "1", "x-y-z", "--"}));
  EXPECT_EQ(w.build, (std::vector<std::string>{"001", "exp-sha", "5114f85"}));

  // The largest 64-bit value must still fit; the table of invalid versions has the number one
  // above it.
  const SemVer big = parsed("18446744073709551615.0.0");
  EXPECT_EQ(big.major, UINT64_MAX);
}

// In "1.2.3----RC-SNAPSHOT.12.9.1--.12" the first hyphen is the separator, and the other three
// belong to the first identifier, "---RC-SNAPSHOT".
TEST(SemVer, AcceptsValidVersionsAndWritesThemBack) {
  // From the examples of semver.org; each text is already canonical.
  const std::vector<std::string> valid = {
      "0.0.4",
      "1.2.3",
      "10.20.30",
      "1.1.2-prerelease+meta",
      "1.1.2+meta",
      "1.1.2+meta-valid",
      "1.0.0-alpha",
      "1.0.0-beta",
      "1.0.0-alpha.beta",
      "1.0.0-alpha.beta.1",
      "1.0.0-alpha.1",
      "1.0.0-alpha0.valid",
      "1.0.0-alpha.0valid",
      "1.0.0-rc.1+build.1",
      "2.0.0-rc.1+build.123",
      "1.2.3-beta",
      "10.2.3-DEV-SNAPSHOT",
      "1.2.3-SNAPSHOT-123",
      "2.0.0+build.1848",
      "2.0.1-alpha.1227",
      "1.0.0-alpha+beta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
      "1.2.3----R-S.12.9.1--.12+meta",
      "1.2.3----RC-SNAPSHOT.12.9.1--.12",
      "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
      "1.0.0-0A.is.legal",
      "1.0.0-0",
      "1.0.0-0a",
      "1.0.0+0",
      "1.0.0+00",
      "1.0.0-x.7.z.92",
      "1.0.0-alpha+001",
      "1.0.0+20130313144700",
      "1.0.0-beta+exp.sha.5114f85",
      "1.0.0-99999999999999999999999",  // pre-release numbers have no size limit
  };
  for (const auto& text : valid) {
    auto r = parseSemVer(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
    EXPECT_EQ(toString(*r), text);
  }
}

TEST(SemVer, RejectsInvalidVersions) {
  // The entry with a NUL gives its length, 6, so that the NUL is part of the input. Without it the
  // text would be the valid "1.0.0".
  const std::vector<std::string> invalid = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1.2.3-0123",
      "1.2.3-0123.0123",
      "1.1.2+.123",
      "+invalid",
      "-invalid",
      "-invalid+invalid",
      "-invalid.01",
      "alpha",
      "alpha.beta",
      "alpha.beta.1",
      "alpha.1",
      "alpha+beta",
      "alpha_beta",
      "alpha.",
      "alpha..",
      "beta",
      "1.0.0-alpha_beta",
      "-alpha.",
      "1.0.0-alpha..",
      "1.0.0-alpha..1",
      "1.0.0-alpha...1",
      "1.0.0-alpha....1",
      "1.0.0-alpha.....1",
      "1.0.0-alpha......1",
      "1.0.0-alpha.......1",
      "01.1.1",
      "1.01.1",
      "1.1.01",
      "1.2.3.DEV",
      "1.2-SNAPSHOT",
      "1.2.31.2.3----RC-SNAPSHOT.12.09.1--..12+788",
      "1.2-RC-SNAPSHOT",
      "-1.0.3-gamma+b7718",
      "+justmeta",
      "9.8.7+meta+meta",
      "9.8.7-whatever+meta+meta",
      "1.0.0-",
      "1.0.0+",
      "1.0.0-+",
      "1.0.0-a+",
      "1.0.0-00",
      "1.0.0-a.00",
      "1.0.0-é",
      "1.0.0+é",
      "1.0.0 ",
      " 1.0.0",
      "v1.0.0",
      "1.0.0\n",
      "1..0",
      "1.0.",
      ".1.0",
      "1.0.0-a b",
      "1.0.0+a b",
      "1.+0.0",
      "1.-0.0",
      "1.0x.0",
      std::string("1.0.0\0", 6),
      "18446744073709551616.0.0",  // one above the largest 64-bit number
      "1.0.99999999999999999999999",
      "99999999999999999999999.999999999999999999.99999999999999999----RC-SNAPSHOT.12.09.1-----------------------------"
      "---..12",
  };
  for (const auto& text : invalid) {
    auto r = parseSemVer(text);
    EXPECT_FALSE(r.ok()) << testing::PrintToString(text);
    if (!r.ok()) {
      // rfind() from position 0 tests for a prefix. The reason that follows is left open here, and
      // the next test pins it for three inputs.
      EXPECT_EQ(r.error().message.rfind("invalid semantic version \"", 0), 0u);
    }
  }
}

// These compare whole messages, so rewording one in the parser means changing it here too.
TEST(SemVer, ErrorMessagesNameTheProblem) {
  EXPECT_EQ(parseSemVer("01.0.0").error().message,
            "invalid semantic version \"01.0.0\": major version has a leading zero");
  EXPECT_EQ(parseSemVer("1.0.0-01").error().message,
            "invalid semantic version \"1.0.0-01\": numeric pre-release identifier has a leading zero");
  EXPECT_EQ(parseSemVer("1.2").error().message, "invalid semantic version \"1.2\": expected MAJOR.MINOR.PATCH");
}

TEST(SemVer, PrecedenceChainFromTheStandard) {
  const std::vector<std::string> chain = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "2.0.0",
      "2.1.0",       "2.1.1",
  };
  // Every pair, both ways, so the order is total and antisymmetric.
  for (size_t i = 0; i < chain.size(); ++i) {
    for (size_t j = 0; j < chain.size(); ++j) {
      const auto c = comparePrecedence(parsed(chain[i]), parsed(chain[j]));
      // The position in the chain serves as the expected rank, and comparing two indexes gives the
      // same ordering type as the function. For "1.0.0-beta.2" at 4 and "1.0.0-beta.11" at 5 it
      // expects less, where a comparison as text would say greater. Equal indexes cover a version
      // against itself.
      EXPECT_EQ(c, i <=> j) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(SemVer, PrecedenceDetails) {
  struct Case {
    std::string a;
    std::string b;
    std::strong_ordering expected;
  };
  const auto lt = std::strong_ordering::less;
  const auto eq = std::strong_ordering::equal;
  // In "1.0.0--" the second hyphen is the whole pre-release identifier. It is not a number, so it
  // ranks above the numeric 1.
  const std::vector<Case> cases = {
      {"1.0.0+build.1", "1.0.0+build.2", eq},  // build metadata is ignored
      {"1.0.0-rc.1+a", "1.0.0-rc.1", eq},
      {"1.0.0", "1.0.0+x", eq},
      {"1.9.0", "1.10.0", lt},  // numerically, not as text
      {"1.0.9", "1.0.10", lt},
      {"9.0.0", "10.0.0", lt},
      {"1.0.0-2", "1.0.0-10", lt},                                        // numeric identifiers numerically
      {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", lt},  // beyond 64 bits
      {"1.0.0-999", "1.0.0-a", lt},                                       // numeric below alphanumeric
      {"1.0.0-1", "1.0.0--", lt},
      {"1.0.0-0a", "1.0.0-1", std::strong_ordering::greater},     // 0a is alphanumeric
      {"1.0.0-Z", "1.0.0-a", lt},                                 // ASCII order: upper case first
      {"1.0.0-a-b", "1.0.0-a.b", std::strong_ordering::greater},  // "a-b" is one identifier, above "a"
      {"1.0.0-a", "1.0.0-a.0", lt},                               // longer list ranks higher
      {"1.0.0-alpha", "1.0.0-alpha", eq},
      {"0.0.0-0", "0.0.0", lt},
      {"18446744073709551614.0.0", "18446744073709551615.0.0", lt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(comparePrecedence(parsed(c.a), parsed(c.b)), c.expected) << c.a << " vs " << c.b;
    // And the mirror image.
    EXPECT_EQ(comparePrecedence(parsed(c.b), parsed(c.a)), 0 <=> c.expected) << c.b << " vs " << c.a;
  }
}

// Two versions can tie in comparePrecedence() and still be unequal, as 1.0.0+a and 1.0.0+b are.
// Code that asks whether two versions rank the same must not use ==.
TEST(SemVer, EqualityIncludesBuildMetadata) {
  EXPECT_EQ(parsed("1.0.0+a"), parsed("1.0.0+a"));
  EXPECT_NE(parsed("1.0.0+a"), parsed("1.0.0+b"));
  EXPECT_NE(parsed("1.0.0"), parsed("1.0.0-0"));
}

TEST(SemVer, ToStringOfBuiltValue) {
  // Filled in by hand, to show that toString() needs no earlier parse. With both lists empty it
  // writes neither "-" nor "+"; once they are filled, it joins the identifiers with dots.
  SemVer v;
  v.major = 3;
  v.minor = 14;
  v.patch = 0;
  EXPECT_EQ(toString(v), "3.14.0");
  v.preRelease = {"rc", "2"};
  v.build = {"linux", "x86-64"};
  EXPECT_EQ(toString(v), "3.14.0-rc.2+linux.x86-64");
  EXPECT_EQ(parsed(toString(v)), v);
}

}  // namespace
}  // namespace ph::web

#include "web/glob.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ph::web {
namespace {

struct Case {
  std::string pattern;
  std::string text;
  bool match;
};

void checkTable(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto g = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(g.ok()) << c.pattern << ": " << g.error().message;
    EXPECT_EQ(g->matches(c.text), c.match)
        << "pattern " << testing::PrintToString(c.pattern) << " text " << testing::PrintToString(c.text);
    EXPECT_EQ(globMatches(c.pattern, c.text), c.match);
  }
}

TEST(Glob, LiteralsAndCase) {
  checkTable({
      {"main", "main", true},
      {"main", "Main", false},  // letters match only in the same case
      {"Main", "main", false},
      {"main", "mai", false},
      {"main", "mainx", false},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"\xE7\xAA\x97", "\xE7\xAA\x97", true},  // non-ASCII label
  });
}

TEST(Glob, Star) {
  checkTable({
      {"*", "", true},
      {"*", "main", true},
      {"*", "a/b", true},      // "/" is ordinary
      {"*", ".hidden", true},  // so is a leading "."
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*main", "my-main", true},
      {"*main", "mainx", false},
      {"m*n", "mn", true},
      {"m*n", "main", true},
      {"m*n", "mai", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"a**b", "ab", true},
      {"a**b", "axyb", true},
      {"*ab", "aab", true},  // needs the star to give back text
      {"*aab", "aaab", true},
      {"*abc*abd", "abcabcabd", true},
      {"*abc*abd", "abcabcab", false},
  });
}

TEST(Glob, QuestionMark) {
  checkTable({
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "/", true},
      {"?", ".", true},
      {"win-?", "win-1", true},
      {"win-?", "win-12", false},
      {"??", "ab", true},
      {"?", "\xC3\xA9", true},          // one character of two bytes
      {"?", "\xF0\x9F\xA6\x90", true},  // one character of four bytes
      {"??", "\xC3\xA9", false},
      {"?", "\xFF", true},  // an invalid byte is one character
      {"??", "\xC3", false},
      {"*?", "", false},
      {"*?", "x", true},
  });
}

TEST(Glob, Sets) {
  checkTable({
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[abc]", "B", false},
      {"[abc]", "", false},
      {"[abc]", "ab", false},
      {"[!abc]", "d", true},
      {"[!abc]", "a", false},
      {"[!abc]", "", false},
      {"[a-c]", "b", true},
      {"[a-c]", "c", true},
      {"[a-c]", "d", false},
      {"[a-cx-z]", "y", true},
      {"[0-9]", "5", true},
      {"[A-Z]", "m", false},  // ranges keep the case
      {"[!a-c]", "b", false},
      {"[!a-c]", "z", true},
      {"[z-a]", "m", false},  // a reversed range is empty
      {"[z-a]", "z", false},
      {"[a-]", "-", true},  // "-" last is a member
      {"[-a]", "-", true},  // "-" first is a member
      {"[!-a]", "-", false},
      {"[]]", "]", true},  // "]" first is a member
      {"[]a]", "a", true},
      {"[]a]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[]-a]", "_", true},  // range from "]" (0x5D) to "a" (0x61)
      {"[^a]", "^", true},   // "^" has no special meaning
      {"[^a]", "a", true},
      {"[^a]", "b", false},
      {"[[:alpha:]]", "x", false},  // no character classes: the set is "[:alph"
      {"[[:alpha:]]", "a]", true},  // ... followed by a literal "]"
      {"[[.a.]]", "a]", true},
      {"[a!]", "!", true},  // "!" only negates right after "["
      {"[*?]", "*", true},  // "*" and "?" are members inside a set
      {"[*?]", "x", false},
      {"[\xC3\xA9\xC3\xA8]", "\xC3\xA8", true},   // multi-byte members
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xAB", true},  // range by code point
      {"[!\xC3\xA9]", "\xC3\xA9", false},
      {"[!\xC3\xA9]", "e", true},
      {"win[0-9]-*", "win3-settings", true},
      {"win[0-9]-*", "winx-settings", false},
  });
}

TEST(Glob, BackslashIsOrdinary) {
  checkTable({
      {"a\\*", "a\\xyz", true},
      {"a\\*", "a*", false},
      {"\\?", "\\x", true},
      {"[\\]]", "\\]", true},  // the set holds "\", then a literal "]"
      {"[\\]]", "]", false},
  });
}

TEST(Glob, UnclosedBracketIsAnError) {
  for (const std::string p : {"[", "[ab", "a[!", "[!]", "[]", "x*[a-"}) {
    auto g = GlobPattern::compile(p);
    ASSERT_FALSE(g.ok()) << p;
    EXPECT_EQ(g.error().message, "invalid glob pattern \"" + p + "\": unclosed [");
    EXPECT_FALSE(globMatches(p, p));
    EXPECT_FALSE(globMatches(p, ""));
  }
  // A lone "]" is an ordinary character.
  EXPECT_TRUE(globMatches("a]", "a]"));
  EXPECT_TRUE(globMatches("[[]", "["));  // a set holding "["
  EXPECT_TRUE(globMatches("[[]]", "[]"));
}

TEST(Glob, PathologicalPatternsFinish) {
  // Exponential backtracking would never finish these.
  const std::string text(2000, 'a');
  EXPECT_FALSE(globMatches("*a*a*a*a*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(globMatches("*a*a*a*a*a*a*a*a*a*a*a*a*a", text));
  EXPECT_FALSE(globMatches(std::string(50, '?') + "*b", text));
}

// Plain recursive definition of the same rules, kept small so that it is
// obviously right; only fed short inputs.
bool referenceMatch(const std::vector<GlobPattern::Token>& p, size_t pi, const std::string& s, size_t si) {
  if (pi == p.size()) return si == s.size();
  const auto& t = p[pi];
  if (t.kind == GlobPattern::Token::Kind::AnyRun) {
    for (size_t k = si; k <= s.size(); ++k) {
      if (referenceMatch(p, pi + 1, s, k)) return true;
    }
    return false;
  }
  if (si == s.size()) return false;
  const char32_t c = static_cast<unsigned char>(s[si]);
  bool ok = false;
  if (t.kind == GlobPattern::Token::Kind::AnyOne) ok = true;
  if (t.kind == GlobPattern::Token::Kind::Literal) ok = t.ch == c;
  if (t.kind == GlobPattern::Token::Kind::Set) {
    bool in = false;
    for (const auto& r : t.ranges) in = in || (c >= r.first && c <= r.last);
    ok = in != t.negated;
  }
  return ok && referenceMatch(p, pi + 1, s, si + 1);
}

// Hand-made token list of a pattern, independent of compile(): used to
// check the matcher's search against the reference on random ASCII input.
std::vector<GlobPattern::Token> tokensOf(const std::string& pattern) {
  using K = GlobPattern::Token::Kind;
  std::vector<GlobPattern::Token> out;
  for (char c : pattern) {
    GlobPattern::Token t;
    t.kind = c == '*' ? K::AnyRun : c == '?' ? K::AnyOne : K::Literal;
    t.ch = static_cast<unsigned char>(c);
    out.push_back(t);
  }
  return out;
}

TEST(Glob, AgreesWithRecursiveReferenceOnRandomInput) {
  std::mt19937 rng(7);
  const std::string patChars = "ab*?";
  const std::string textChars = "ab";
  for (int round = 0; round < 20000; ++round) {
    std::string p, s;
    for (int i = rng() % 8; i > 0; --i) p += patChars[rng() % patChars.size()];
    for (int i = rng() % 10; i > 0; --i) s += textChars[rng() % textChars.size()];
    auto g = GlobPattern::compile(p);
    ASSERT_TRUE(g.ok());
    ASSERT_EQ(g->matches(s), referenceMatch(tokensOf(p), 0, s, 0)) << p << " / " << s;
  }
}

// On ASCII input without "^", "\", "[:" and unclosed brackets, fnmatch(3) in
// the C locale follows the same rules; it serves as an independent oracle
// for sets and ranges.
TEST(Glob, AgreesWithFnmatchWhereTheRulesCoincide) {
  std::mt19937 rng(11);
  const std::string patChars = "ab-]*?[[!";
  const std::string textChars = "ab-]!c";
  int compared = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string p, s;
    for (int i = rng() % 9; i > 0; --i) p += patChars[rng() % patChars.size()];
    for (int i = rng() % 6; i > 0; --i) s += textChars[rng() % textChars.size()];
    auto g = GlobPattern::compile(p);
    if (!g.ok()) continue;                            // fnmatch reads an unclosed "[" literally
    if (p.find("[[") != std::string::npos) continue;  // "[[:", "[[." and "[[=" differ
    ++compared;
    const bool expected = fnmatch(p.c_str(), s.c_str(), FNM_NOESCAPE) == 0;
    ASSERT_EQ(g->matches(s), expected) << testing::PrintToString(p) << " / " << testing::PrintToString(s);
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
}  // namespace ph::web

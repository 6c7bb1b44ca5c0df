// Glob patterns for window and web view labels.
//
// Syntax (every other character matches itself, letters in the same case
// only):
//   *        any run of characters, the empty run included
//   ?        exactly one character
//   [set]    one character of the set
//   [!set]   one character not in the set
// Inside brackets the first character after "[" or "[!" is always a member,
// so "[]]" and "[!]]" hold "]"; the set ends at the next "]". "a-z" is the
// range of characters from a to z inclusive, by code point; a "-" first or
// last in the set is itself a member, and a range whose end is below its start
// is empty. A "[" with no closing "]" makes the pattern invalid. "/", a
// leading ".", "\\" and "^" are ordinary characters.
//
// Characters are Unicode code points of the UTF-8 text; a byte that is not
// part of a valid UTF-8 sequence counts as one character that matches only
// the same byte.
//
// Why not fnmatch(3): with FNM_NOESCAPE it agrees on "*", "/", leading "."
// and backslash, but it reads "[^...]" as a complement, gives "[:alpha:]",
// "[.x.]" and "[=x=]" inside brackets a meaning, quietly takes an unclosed
// "[" literally, and whether "?" stands for a byte or a character depends on
// the process locale (which the GTK start-up sets from the environment). The
// matcher below has none of these differences.
//
// Matching is iterative: a pattern with n tokens against a label of m
// characters takes O(n * m) steps at worst, whatever the number of "*".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ph::web {

class GlobPattern {
 public:
  // Fails with "invalid glob pattern \"{pattern}\": unclosed [" when a "["
  // has no closing "]".
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view text) const;

  const std::string& source() const { return source_; }

  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Set };
    Kind kind = Kind::Literal;
    char32_t ch = 0;            // Literal
    bool negated = false;       // Set
    std::vector<Range> ranges;  // Set; a single member is a range of one
  };

 private:
  std::string source_;
  std::vector<Token> tokens_;
};

// Convenience: compile and match in one step; an invalid pattern matches
// nothing.
bool globMatches(std::string_view pattern, std::string_view text);

}  // namespace ph::web

// Building blocks of UrlPattern: the pattern tokenizer and parser, the
// regular-expression and pattern-string generators, the constructor string
// parser, and the ECMAScript-to-PCRE2 regular-expression layer. Internal to
// src/web/url_pattern*.cpp and their tests.
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "web/url_pattern/url_pattern.h"

namespace ph::web::url_pattern_detail {

// ---- Tokenizer --------------------------------------------------------------

enum class TokenType {
  Open,    // {
  Close,   // }
  Regexp,  // (...)
  Name,    // :name
  Char,
  EscapedChar,    // \x
  OtherModifier,  // ? or +
  Asterisk,       // *
  End,
  InvalidChar,  // only with the lenient policy
};

struct Token {
  TokenType type;
  size_t index;            // byte offset of the token in the input
  std::string_view value;  // the name, the regexp body, the character...
                           // (a view into the tokenized input)
};

enum class TokenizePolicy { Strict, Lenient };

// The tokens view `input`, which must outlive them.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// More groups than a compiled expression can hold (PCRE2's own limit).
constexpr size_t kMaxGroups = 65535;

bool isValidNameCodePoint(char32_t cp, bool first);

// ---- Pattern parser ---------------------------------------------------------

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct Options {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignoreCase = false;
};

Options defaultOptions();
Options hostnameOptions();
Options pathnameOptions();

// Canonicalises the fixed text of a component.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parsePatternString(std::string_view input, const Options& options,
                                             const EncodingCallback& encode);

struct RegexpAndNames {
  std::string regexp;  // ECMAScript syntax
  std::vector<std::string> names;
};
RegexpAndNames generateRegexpAndNames(const std::vector<Part>& parts, const Options& options);
std::string generatePatternString(const std::vector<Part>& parts, const Options& options);
std::string generateSegmentWildcardRegexp(const Options& options);
std::string escapeRegexpString(std::string_view input);
std::string escapePatternString(std::string_view input);

// ---- Constructor string parser ---------------------------------------------

// Answers whether a protocol pattern matches one of the special schemes; it
// compiles the protocol component, which can fail.
using ProtocolSpecialCheck = std::function<Result<bool>(std::string_view protocolPattern)>;

Result<UrlPatternInit> parseConstructorString(std::string_view input, const ProtocolSpecialCheck& protocolIsSpecial);

// ---- Regular expressions ----------------------------------------------------

struct TranslatedRegexp {
  std::string pattern;                // PCRE2 syntax
  std::vector<uint32_t> pcreNumbers;  // the PCRE2 group number of each ECMAScript capture
};

// Translates an ECMAScript regular expression (the syntax of the "v" flag)
// into an equivalent PCRE2 pattern, or explains why it cannot. `ignoreCase`
// (the "i" flag) decides which strings of a class set are equal. The pattern
// may hold groups of its own, hence the numbers of the source's captures.
Result<TranslatedRegexp> translateRegexp(std::string_view source, bool ignoreCase = false);

class Regex {
 public:
  // Compiles ECMAScript `source`; the result is shared by copies.
  static Result<Regex> compile(std::string_view source, bool ignoreCase);

  // Matches the whole subject (the source is anchored by the generator).
  // Returns the source's capture groups 1..n (nullopt for a group that took
  // no part, as ECMAScript's undefined), or nullopt
  // when there is no match, the subject is not UTF-8, or a work limit hit.
  std::optional<std::vector<std::optional<std::string>>> exec(std::string_view subject) const;
  bool matches(std::string_view subject) const;

 private:
  std::shared_ptr<pcre2_code> code_;
  std::shared_ptr<const std::vector<uint32_t>> groups_;  // PCRE2 numbers of the source's captures
};

// ---- Compiled pattern -------------------------------------------------------

struct Component {
  std::string patternString;
  Regex regex;
  std::vector<std::string> names;
  bool hasRegExpGroups = false;
};

Result<Component> compileComponent(std::string_view input, const EncodingCallback& encode, const Options& options);

enum ComponentIndex { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash, kComponentCount };

struct Compiled {
  Component components[kComponentCount];
};

}  // namespace ph::web::url_pattern_detail

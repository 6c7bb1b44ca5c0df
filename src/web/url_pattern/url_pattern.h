// WHATWG URL Pattern: patterns such as "https://*.example.com/:path*" that
// are matched component by component against URLs.
//
// A pattern is compiled once, at construction; each of its eight components
// (protocol, username, password, hostname, port, pathname, search, hash)
// becomes one PCRE2 regular expression. UrlPattern is a cheap value type
// (the compiled code is shared), and test()/exec() may be called from many
// threads at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "web/url/url.h"

namespace ph::web {

// The dictionary form of a pattern or of an input: components that are not
// set take their defaults ("*" for a pattern, "" for an input).
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> baseUrl;
};

struct UrlPatternOptions {
  // Case-insensitive matching of pathname, search and hash.
  bool ignoreCase = false;
};

// The match of one component: the canonical input and the value of each
// group, in pattern order (nullopt for a group that did not take part).
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;

  // The group called `name` ("0", "1"... for unnamed groups), or nullptr.
  const std::optional<std::string>* group(std::string_view name) const;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

namespace url_pattern_detail {
struct Compiled;
}

class UrlPattern {
 public:
  // Parses a constructor string such as "https://*.example.com/*". Without
  // `baseUrl` the string must name a protocol. Errors read
  // "invalid URL pattern: <reason>".
  static Result<UrlPattern> parse(std::string_view pattern, std::optional<std::string_view> baseUrl = std::nullopt,
                                  UrlPatternOptions options = {});
  // Builds a pattern from the dictionary form.
  static Result<UrlPattern> fromInit(const UrlPatternInit& init, UrlPatternOptions options = {});

  // Whether the URL (parsed against the optional base) matches every
  // component. An unparsable URL never matches; neither does a match that
  // would exceed the regular-expression work limits.
  bool test(std::string_view url, std::optional<std::string_view> baseUrl = std::nullopt) const;
  bool test(const Url& url) const;
  bool test(const UrlPatternInit& input) const;

  std::optional<UrlPatternResult> exec(std::string_view url,
                                       std::optional<std::string_view> baseUrl = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const Url& url) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalised pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  // Whether any component uses a regular-expression group "(...)".
  bool hasRegExpGroups() const;

 private:
  explicit UrlPattern(std::shared_ptr<const url_pattern_detail::Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const url_pattern_detail::Compiled> compiled_;  // never null
};

}  // namespace ph::web

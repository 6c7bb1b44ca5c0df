// WHATWG URL Standard: the basic URL parser, serialisation, origins and the
// API setters (which run the parser with a state override).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ph::web {

enum class HostKind { Domain, IPv4, IPv6, Opaque, Empty };

struct Url {
  std::string scheme;               // lower case, without ":"
  std::string username;             // percent-encoded
  std::string password;             // percent-encoded
  std::optional<std::string> host;  // serialised host (IPv6 in brackets); nullopt = null host
  HostKind hostKind = HostKind::Empty;
  std::optional<uint16_t> port;           // nullopt when absent or the scheme's default
  std::vector<std::string> path;          // segments, when the path is not opaque
  std::optional<std::string> opaquePath;  // set for URLs with an opaque path (e.g. "mailto:x")
  std::optional<std::string> query;       // without "?"
  std::optional<std::string> fragment;    // without "#"

  bool isSpecial() const;
  bool hasOpaquePath() const { return opaquePath.has_value(); }

  // Serialisation and the getters of the URL API, with their exact results.
  std::string href(bool excludeFragment = false) const;
  std::string origin() const;        // ASCII serialisation; "null" for opaque origins
  std::string protocol() const;      // "https:"
  std::string hostname() const;      // "" when host is null
  std::string hostWithPort() const;  // the API's `host` getter
  std::string portString() const;    // "" when absent
  std::string pathname() const;
  std::string search() const;  // "" or "?..."
  std::string hash() const;    // "" or "#..."

  // The API setters. Each runs the basic URL parser with the matching state
  // override and returns false when the value is rejected: a rule that
  // leaves the URL unchanged (e.g. username on a file: URL, a special scheme
  // replaced by a non-special one) or a parser failure. As in the standard,
  // a failure can come after part of the value was applied: setHost("x:99999")
  // sets the host "x", then fails on the port and returns false. True means
  // the value was applied, even when the result equals the old URL.
  bool setProtocol(std::string_view value);
  bool setUsername(std::string_view value);
  bool setPassword(std::string_view value);
  bool setHost(std::string_view value);
  bool setHostname(std::string_view value);
  bool setPort(std::string_view value);
  bool setPathname(std::string_view value);
  void setSearch(std::string_view value);
  void setHash(std::string_view value);
};

// Parses UTF-8 `input` against an optional base. Failure is an Error whose
// message names the validation error that stopped the parser.
//
// Input bytes that are not valid UTF-8 are decoded the way "UTF-8 decode"
// does (each maximal invalid subsequence becomes U+FFFD), so they end up
// percent-encoded as %EF%BF%BD in paths, queries and fragments, and make a
// domain fail. Leading/trailing C0 controls and spaces are stripped, and
// ASCII tab/newline removed anywhere, before parsing.
Result<Url> parseUrl(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme, if it has one.
std::optional<uint16_t> defaultPort(std::string_view scheme);
bool isSpecialScheme(std::string_view scheme);

// --- Lower-level pieces, for code that needs the parser's own building
// blocks (URL patterns canonicalise components with them).

// The states of the basic URL parser that can be used as a state override.
enum class UrlParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Runs the basic URL parser on `input` with `url` as the URL and `state` as
// the state override (exactly what the setters do after their own checks).
// An Error means the parser returned failure; `url` may then be partly
// updated, as the standard's setters leave it. The parser's plain early
// returns (for example a special scheme replaced by a non-special one) are
// success with `url` unchanged. For Query/Fragment a null query/fragment is
// first made empty.
Result<void> runUrlParser(std::string_view input, Url& url, UrlParserState state);

enum class PercentEncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

// UTF-8 percent-encodes `input` with `set`. Invalid UTF-8 is first replaced
// by U+FFFD. With spaceAsPlus, U+0020 becomes "+" (form encoding).
std::string percentEncode(std::string_view input, PercentEncodeSet set, bool spaceAsPlus = false);
// Percent-decodes to bytes; "%" not followed by two hex digits stays as is.
std::string percentDecode(std::string_view input);

struct UrlHost {
  std::string serialized;  // as in Url::host (IPv6 in brackets)
  HostKind kind = HostKind::Empty;
};
// The host parser: `isOpaque` is true for non-special URLs.
Result<UrlHost> parseHost(std::string_view input, bool isOpaque);
// "domain to ASCII": unless `beStrict`, an ASCII domain is only lower-cased;
// any other goes through UTS #46 (ICU). Then the forbidden domain code point
// check.
Result<std::string> domainToAscii(std::string_view domain, bool beStrict = false);

}  // namespace ph::web

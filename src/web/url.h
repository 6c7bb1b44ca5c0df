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
  std::string scheme;                // lower case, without ":"
  std::string username;              // percent-encoded
  std::string password;              // percent-encoded
  std::optional<std::string> host;   // serialised host (IPv6 in brackets); nullopt = null host
  HostKind hostKind = HostKind::Empty;
  std::optional<uint16_t> port;      // nullopt when absent or the scheme's default
  std::vector<std::string> path;     // segments, when the path is not opaque
  std::optional<std::string> opaquePath;  // set for URLs with an opaque path (e.g. "mailto:x")
  std::optional<std::string> query;       // without "?"
  std::optional<std::string> fragment;    // without "#"

  bool isSpecial() const;
  bool hasOpaquePath() const { return opaquePath.has_value(); }

  // Serialisation and the getters of the URL API, with their exact results.
  std::string href(bool excludeFragment = false) const;
  std::string origin() const;    // ASCII serialisation; "null" for opaque origins
  std::string protocol() const;  // "https:"
  std::string hostname() const;  // "" when host is null
  std::string hostWithPort() const;  // the API's `host` getter
  std::string portString() const;    // "" when absent
  std::string pathname() const;
  std::string search() const;    // "" or "?..."
  std::string hash() const;      // "" or "#..."

  // The API setters. Each runs the basic URL parser with the matching state
  // override and returns false when the standard leaves the URL unchanged.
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
Result<Url> parseUrl(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme, if it has one.
std::optional<uint16_t> defaultPort(std::string_view scheme);
bool isSpecialScheme(std::string_view scheme);

}  // namespace ph::web

// Media types (MIME types) as the WHATWG MIME Sniffing Standard parses and
// serializes them.
//
// Input is taken byte for byte, each byte standing for the code point of the
// same value (how header values are read); serialize() writes the same bytes
// back. So a parameter value may hold bytes 0x80-0xFF, which the standard
// allows in values as U+0080-U+00FF, and everything else works in ASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ph::web {

struct MediaType {
  std::string type;     // ASCII lower case, HTTP token characters only
  std::string subtype;  // ASCII lower case, HTTP token characters only
  // In the order first seen; names are ASCII lower case and unique, values
  // are unquoted.
  std::vector<std::pair<std::string, std::string>> parameters;

  // "type/subtype", without parameters.
  std::string essence() const;

  // The value of the parameter `name`, compared without regard to ASCII
  // case; nothing when absent.
  std::optional<std::string_view> parameter(std::string_view name) const;

  // The standard serialization: essence, then ";name=value" for each
  // parameter, a value being written as a quoted string (with "\" before
  // each '"' and "\") when it is empty or not made only of token characters.
  std::string serialize() const;

  bool operator==(const MediaType&) const = default;
};

// "Parse a MIME type". Nothing when the input is not a media type: an empty
// or non-token type or subtype, or no "/". Parameters with an empty or
// non-token name, or a value with characters outside tab, 0x20-0x7E and
// 0x80-0xFF, or an empty unquoted value, are skipped; the first occurrence
// of a name wins.
std::optional<MediaType> parseMediaType(std::string_view input);

}  // namespace ph::web

/*
 * Turns a media type string into a MediaType and back. parseMediaType() moves one position through
 * the trimmed input: type up to "/", subtype up to ";", then one parameter per turn of its loop.
 * The collect helpers return the text they pass over and leave the position on the character that
 * stopped them, or at the end, so the caller decides whether to step over it. serialize() quotes
 * values so that they can be read back.
 */
#include "web/media_type.h"

#include <algorithm>

#include "web/ascii.h"

namespace ph::web {
namespace {

bool isHttpWhitespace(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

bool isTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool isQuotedStringTokenChar(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would fail the comparisons without
  // this cast.
  const auto b = static_cast<unsigned char>(c);
  return b == '\t' || (b >= 0x20 && b <= 0x7E) || b >= 0x80;
}

// True for empty text as well, so callers test for emptiness separately.
bool allToken(std::string_view s) { return std::all_of(s.begin(), s.end(), isTokenChar); }

std::string_view trimHttpWhitespace(std::string_view s) {
  while (!s.empty() && isHttpWhitespace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isHttpWhitespace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimTrailingHttpWhitespace(std::string_view s) {
  while (!s.empty() && isHttpWhitespace(s.back())) s.remove_suffix(1);
  return s;
}

// Collects code points from `pos` up to (not including) the first one of
// `stops`, advancing `pos`.
std::string_view collectUntil(std::string_view in, size_t& pos, std::string_view stops) {
  const size_t start = pos;
  while (pos < in.size() && stops.find(in[pos]) == std::string_view::npos) ++pos;
  return in.substr(start, pos - start);
}

// "Collect an HTTP quoted string" with the extract-value flag; `pos` is at
// the opening '"'.
std::string collectQuotedStringValue(std::string_view in, size_t& pos) {
  std::string value;
  ++pos;  // the opening quote
  while (true) {
    value += collectUntil(in, pos, "\"\\");
    if (pos >= in.size()) break;
    const char quoteOrBackslash = in[pos];
    ++pos;
    if (quoteOrBackslash == '\\') {
      // A backslash at the very end escapes nothing and is kept as text. Elsewhere it is dropped
      // and the next character taken literally, so "a\"b" in quotes yields a"b.
      if (pos >= in.size()) {
        value += '\\';
        break;
      }
      value += in[pos];
      ++pos;
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

std::string MediaType::essence() const { return type + "/" + subtype; }

// The view points into `parameters` and is valid only while that entry stays unchanged.
std::optional<std::string_view> MediaType::parameter(std::string_view name) const {
  for (const auto& [n, v] : parameters) {
    if (equalsIgnoringAsciiCase(n, name)) return std::string_view(v);
  }
  return std::nullopt;
}

std::string MediaType::serialize() const {
  std::string out = essence();
  for (const auto& [name, value] : parameters) {
    out += ';';
    out += name;
    out += '=';
    // An empty value needs the quotes, because parseMediaType() skips a parameter whose unquoted
    // value is empty.
    if (value.empty() || !allToken(value)) {
      out += '"';
      for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    } else {
      out += value;
    }
  }
  return out;
}

std::optional<MediaType> parseMediaType(std::string_view input) {
  const std::string_view in = trimHttpWhitespace(input);
  size_t pos = 0;

  const std::string_view type = collectUntil(in, pos, "/");
  if (type.empty() || !allToken(type)) return std::nullopt;
  if (pos >= in.size()) return std::nullopt;
  ++pos;  // "/"

  const std::string_view subtype = trimTrailingHttpWhitespace(collectUntil(in, pos, ";"));
  if (subtype.empty() || !allToken(subtype)) return std::nullopt;

  MediaType mt;
  mt.type = asciiLowercase(type);
  mt.subtype = asciiLowercase(subtype);

  while (pos < in.size()) {
    ++pos;  // ";"
    while (pos < in.size() && isHttpWhitespace(in[pos])) ++pos;

    const std::string name = asciiLowercase(collectUntil(in, pos, ";="));
    if (pos < in.size()) {
      // No "=" was found, so the name is dropped. The position stays on ";", which the top of the
      // loop steps over.
      if (in[pos] == ';') continue;
      ++pos;  // "="
    }
    if (pos >= in.size()) break;

    std::string value;
    if (in[pos] == '"') {
      value = collectQuotedStringValue(in, pos);
      // Text between the closing quote and the next ";" is discarded.
      collectUntil(in, pos, ";");
    } else {
      value = std::string(trimTrailingHttpWhitespace(collectUntil(in, pos, ";")));
      if (value.empty()) continue;
    }

    // The lookup makes the first occurrence win: "a/b;x=1;X=2" keeps x=1, since names are already
    // in lower case.
    if (!name.empty() && allToken(name) && std::all_of(value.begin(), value.end(), isQuotedStringTokenChar) &&
        !mt.parameter(name).has_value()) {
      mt.parameters.emplace_back(name, std::move(value));
    }
  }
  return mt;
}

}  // namespace ph::web

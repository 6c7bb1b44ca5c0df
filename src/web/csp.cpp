/*
 * Turns a Content-Security-Policy text into an ordered directive map, looks up and extends its
 * sources, and writes the map back as header text. parseCspPolicy() stores sources as lists, but
 * the other functions also accept a single text, so code that reads CspSources has to handle both
 * alternatives.
 */
#include "web/csp.h"

#include <algorithm>
#include <iterator>

namespace ph::web {
namespace {

std::string_view trimAsciiSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

}  // namespace

// The pointer leads into the map's own vector, so adding a directive can invalidate it. Names are
// compared case-sensitively.
CspSources* findCspDirective(CspDirectiveMap& map, std::string_view name) {
  for (auto& [n, sources] : map) {
    if (n == name) return &sources;
  }
  return nullptr;
}

bool cspSourcesContain(const CspSources& sources, const std::string& source) {
  if (const auto* list = std::get_if<std::vector<std::string>>(&sources)) {
    return std::find(list->begin(), list->end(), source) != list->end();
  }
  const std::string& text = std::get<std::string>(sources);
  return text.find(source + " ") != std::string::npos || text.find(" " + source) != std::string::npos;
}

void addCspSource(CspSources& sources, std::string source) {
  if (auto* list = std::get_if<std::vector<std::string>>(&sources)) {
    list->push_back(std::move(source));
  } else {
    std::string& text = std::get<std::string>(sources);
    text += ' ';
    text += source;
  }
}

CspDirectiveMap parseCspPolicy(std::string_view policy) {
  CspDirectiveMap map;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = policy.find(';', start);
    std::string_view piece =
        trimAsciiSpace(policy.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    std::vector<std::string> tokens;
    std::size_t from = 0;
    for (;;) {
      std::size_t space = piece.find(' ', from);
      // Even an empty piece yields one token, so tokens.front() below is valid.
      tokens.emplace_back(piece.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from));
      if (space == std::string_view::npos) break;
      from = space + 1;
    }
    std::string name = std::move(tokens.front());
    // Starts at the second token, since the first was moved into name.
    std::vector<std::string> sources(std::make_move_iterator(tokens.begin() + 1),
                                     std::make_move_iterator(tokens.end()));
    // A repeated name keeps its first position but takes the later sources: "a x; b y; a z" gives
    // a with z, then b with y.
    if (CspSources* existing = findCspDirective(map, name)) {
      *existing = std::move(sources);
    } else {
      map.emplace_back(std::move(name), std::move(sources));
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return map;
}

std::string serializeCsp(const CspDirectiveMap& map) {
  std::string out;
  bool first = true;
  for (const auto& [name, sources] : map) {
    // The separator goes before every directive but the first, so the text has no trailing ";".
    if (!first) out += "; ";
    first = false;
    out += name;
    out += ' ';
    if (const auto* text = std::get_if<std::string>(&sources)) {
      out += *text;
    } else {
      bool firstSource = true;
      for (const std::string& s : std::get<std::vector<std::string>>(sources)) {
        if (!firstSource) out += ' ';
        firstSource = false;
        out += s;
      }
    }
  }
  return out;
}

}  // namespace ph::web

// Content-Security-Policy text: the directive map of a policy, read from
// and written back to header text, and the edits a response makes to it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ph::web {

// A directive's sources: one text, or a list of texts.
using CspSources = std::variant<std::string, std::vector<std::string>>;
// Directive name to sources, in the order the directives were given.
using CspDirectiveMap = std::vector<std::pair<std::string, CspSources>>;

// Parses a policy text: pieces split at ";", trimmed, then split at each
// single space; the first token names the directive, the rest are its
// sources; a later directive of the same name replaces an earlier one.
CspDirectiveMap parseCspPolicy(std::string_view policy);

// The header text of a directive map: "name source source; name ...".
std::string serializeCsp(const CspDirectiveMap& map);

// The sources of directive `name`, or null when the map has none.
CspSources* findCspDirective(CspDirectiveMap& map, std::string_view name);

// True when `source` is in `sources`: an element of a list, or, in a
// source text, found next to a space.
bool cspSourcesContain(const CspSources& sources, const std::string& source);

// Appends `source` to a list, or after a space to a source text.
void addCspSource(CspSources& sources, std::string source);

}  // namespace ph::web

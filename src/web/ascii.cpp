/*
 * Lowercases and compares byte strings with ASCII-only folding, so results never depend on the
 * locale.
 */
#include "web/ascii.h"

#include <algorithm>

namespace ph::web {

std::string asciiLowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The size check guards std::equal, which is given no end for b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace ph::web

/*
 * Reads, orders and prints semantic versions. parseSemVer() cuts the text at its separators first
 * and checks the pieces afterwards, handing the three numbers to parseNumber() and the dotted
 * lists to parseIdentifiers(); the first problem ends the parse with an error that quotes the
 * whole input. comparePrecedence() depends on what the parser enforces, above all on numeric
 * pre-release identifiers having no leading zeros.
 */
#include "web/semver.h"

#include <algorithm>

#include "web/ascii.h"

namespace ph::web {
namespace {

bool isDigit(char c) { return isAsciiDigit(static_cast<unsigned char>(c)); }

bool isIdentifierChar(char c) { return isAsciiAlnum(static_cast<unsigned char>(c)) || c == '-'; }

// True for empty text, so parseNumber() and parseIdentifiers() reject empty parts before they ask.
bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isDigit); }

Error invalid(std::string_view text, std::string_view reason) {
  return fail("invalid semantic version \"" + std::string(text) + "\": " + std::string(reason));
}

// Reads one of the three version numbers; `name` names it in errors.
Result<uint64_t> parseNumber(std::string_view text, std::string_view part, std::string_view name) {
  if (part.empty()) return invalid(text, std::string(name) + " version is empty");
  if (!allDigits(part)) return invalid(text, std::string(name) + " version is not a number");
  if (part.size() > 1 && part[0] == '0') {
    return invalid(text, std::string(name) + " version has a leading zero");
  }
  uint64_t value = 0;
  for (char c : part) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. With value 1844674407370955161 a final
    // digit 5 gives exactly UINT64_MAX and passes, while 6 lowers the limit to 1844674407370955160
    // and is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      return invalid(text, std::string(name) + " version is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parseIdentifiers(std::string_view text, std::string_view part, bool preRelease) {
  const std::string_view what = preRelease ? "pre-release" : "build metadata";
  std::vector<std::string> ids;
  size_t start = 0;
  while (true) {
    const size_t dot = part.find('.', start);
    const std::string_view id =
        part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches an empty list and doubled, leading or trailing dots. After a trailing dot `start`
    // equals the size of `part`, for which substr() gives empty text.
    if (id.empty()) return invalid(text, std::string(what) + " identifier is empty");
    if (!std::all_of(id.begin(), id.end(), isIdentifierChar)) {
      return invalid(text, std::string(what) + " identifier has a character other than [0-9A-Za-z-]");
    }
    if (preRelease && id.size() > 1 && id[0] == '0' && allDigits(id)) {
      return invalid(text, "numeric pre-release identifier has a leading zero");
    }
    ids.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return ids;
}

// Numeric identifiers have no leading zeros, so a longer one is larger and
// equal lengths compare like their text; this works for any number of digits.
std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b) {
  const bool an = allDigits(a);
  const bool bn = allDigits(b);
  if (an && bn) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A number ranks below a word whatever its size, so "99" comes before "alpha".
  if (an) return std::strong_ordering::less;
  if (bn) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

Result<SemVer> parseSemVer(std::string_view text) {
  std::string_view rest = text;
  std::string_view buildPart;
  bool hasBuild = false;
  // The build part must come off first, because it may contain "-": "1.0.0+a-b" has no
  // pre-release. The first "-" of what remains then starts the pre-release, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    buildPart = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    hasBuild = true;
  }
  std::string_view prePart;
  bool hasPre = false;
  if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
    prePart = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    hasPre = true;
  }

  SemVer v;
  const size_t dot1 = rest.find('.');
  if (dot1 == std::string_view::npos) return invalid(text, "expected MAJOR.MINOR.PATCH");
  const size_t dot2 = rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return invalid(text, "expected MAJOR.MINOR.PATCH");
  if (rest.find('.', dot2 + 1) != std::string_view::npos) {
    return invalid(text, "expected MAJOR.MINOR.PATCH");
  }
  auto major = parseNumber(text, rest.substr(0, dot1), "major");
  if (!major) return major.error();
  auto minor = parseNumber(text, rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parseNumber(text, rest.substr(dot2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;

  // Tests the flag and not the text, so that "1.0.0-" reaches parseIdentifiers() and fails there
  // for its empty identifier.
  if (hasPre) {
    auto ids = parseIdentifiers(text, prePart, true);
    if (!ids) return ids.error();
    v.preRelease = std::move(*ids);
  }
  if (hasBuild) {
    auto ids = parseIdentifiers(text, buildPart, false);
    if (!ids) return ids.error();
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering comparePrecedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  const bool aPre = !a.preRelease.empty();
  const bool bPre = !b.preRelease.empty();
  // Exactly one side is a pre-release here, and it is the lower one: "1.0.0-rc" comes before
  // "1.0.0".
  if (aPre != bPre) return aPre ? std::strong_ordering::less : std::strong_ordering::greater;
  const size_t shared = std::min(a.preRelease.size(), b.preRelease.size());
  for (size_t i = 0; i < shared; ++i) {
    if (auto c = compareIdentifiers(a.preRelease[i], b.preRelease[i]); c != 0) return c;
  }
  // The shared identifiers are equal, so length decides: "rc.1" comes before "rc.1.1". Two empty
  // lists compare equal.
  return a.preRelease.size() <=> b.preRelease.size();
}

std::string toString(const SemVer& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  // The first identifier brings the "-" with it, so an empty list writes nothing; the build list
  // does the same with "+".
  for (size_t i = 0; i < v.preRelease.size(); ++i) {
    s += (i == 0 ? "-" : ".");
    s += v.preRelease[i];
  }
  for (size_t i = 0; i < v.build.size(); ++i) {
    s += (i == 0 ? "+" : ".");
    s += v.build[i];
  }
  return s;
}

}  // namespace ph::web

// Semantic Versioning 2.0.0: strict parsing, precedence and text form.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ph::web {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> preRelease;  // identifiers after "-", in order
  std::vector<std::string> build;       // identifiers after "+", in order

  // Exact equality of every part, build metadata included. Use
  // comparePrecedence() to order versions.
  bool operator==(const SemVer&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]" exactly: no surrounding
// whitespace, no "v" prefix. The three numbers are decimal without leading
// zeros and must fit in 64 bits. Pre-release and build identifiers are
// non-empty runs of [0-9A-Za-z-] separated by "."; a pre-release identifier
// made only of digits must not have a leading zero (build identifiers may).
Result<SemVer> parseSemVer(std::string_view text);

// Precedence: major, minor and patch compared numerically; a version with a
// pre-release part ranks below the same version without one; pre-release
// identifiers are compared left to right (numeric ones numerically and below
// alphanumeric ones, alphanumeric ones by ASCII order), and a longer list
// ranks higher when all shared identifiers are equal. Build metadata is
// ignored, so versions differing only in it compare equivalent.
std::strong_ordering comparePrecedence(const SemVer& a, const SemVer& b);

// The canonical text, which parseSemVer() reads back to the same value.
std::string toString(const SemVer& version);

}  // namespace ph::web

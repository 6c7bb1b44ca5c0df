// Host parsing for URLs: domains (UTS #46 through ICU), IPv4 in all its
// numeric forms, IPv6 with compression, and opaque hosts.
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "web/url/url.h"
#include "web/url/url_internal.h"

namespace ph::web {
namespace {

using namespace url_internal;

constexpr const char* kPrefix = "invalid URL: ";

Error hostError(std::string_view what) {
  return fail(std::string(kPrefix) + "invalid host (" + std::string(what) + ")");
}

bool isForbiddenHostCodePoint(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool isForbiddenDomainCodePoint(unsigned char c) {
  return isForbiddenHostCodePoint(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// --- IPv4 ----------------------------------------------------------------

// Values above this are failures wherever they appear, so parsing saturates
// here instead of overflowing.
constexpr uint64_t kIPv4Cap = uint64_t(1) << 33;

// The IPv4 number parser: decimal, 0x hex or leading-zero octal; "" after a
// prefix is 0.
std::optional<uint64_t> parseIPv4Number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (radix == 16) {
      if (!isAsciiHexDigit(c)) return std::nullopt;
      digit = hexValue(c);
    } else {
      if (!isAsciiDigit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * radix + digit;
    if (value > kIPv4Cap) value = kIPv4Cap;
  }
  return value;
}

// The last dot-separated part, ignoring one trailing empty part.
bool endsInANumber(std::string_view s) {
  std::string_view last = s;
  size_t dot = s.rfind('.');
  if (dot != std::string_view::npos) {
    last = s.substr(dot + 1);
    if (last.empty()) {
      std::string_view rest = s.substr(0, dot);
      size_t prev = rest.rfind('.');
      last = prev == std::string_view::npos ? rest : rest.substr(prev + 1);
    }
  } else if (s.empty()) {
    return false;
  }
  if (last.empty()) return false;
  bool allDigits = true;
  for (char c : last) allDigits = allDigits && isAsciiDigit(c);
  if (allDigits) return true;
  return parseIPv4Number(last).has_value();
}

std::optional<uint32_t> parseIPv4(std::string_view s) {
  std::array<std::string_view, 5> parts;
  size_t count = 0;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (count == parts.size()) return std::nullopt;  // more than 4 parts (plus a trailing "")
    parts[count++] = part;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts[count - 1].empty() && count > 1) --count;
  if (count > 4) return std::nullopt;
  std::array<uint64_t, 4> numbers{};
  for (size_t i = 0; i < count; ++i) {
    auto n = parseIPv4Number(parts[i]);
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const uint64_t limit = uint64_t(1) << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  uint64_t ipv4 = numbers[count - 1];
  for (size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

std::string serializeIPv4(uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out += '.';
  }
  return out;
}

// --- IPv6 ----------------------------------------------------------------

using IPv6 = std::array<uint16_t, 8>;

std::optional<IPv6> parseIPv6(std::string_view in) {
  IPv6 address{};
  int pieceIndex = 0;
  int compress = -1;
  size_t p = 0;
  const size_t n = in.size();
  auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++pieceIndex;
    compress = pieceIndex;
  }
  while (at(p) != -1) {
    if (pieceIndex == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      ++pieceIndex;
      compress = pieceIndex;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && isAsciiHexDigit(at(p))) {
      value = value * 16 + hexValue(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (pieceIndex > 6) return std::nullopt;
      int numbersSeen = 0;
      while (at(p) != -1) {
        int ipv4Piece = -1;
        if (numbersSeen > 0) {
          if (at(p) == '.' && numbersSeen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!isAsciiDigit(at(p))) return std::nullopt;
        while (isAsciiDigit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4Piece == -1) {
            ipv4Piece = number;
          } else if (ipv4Piece == 0) {
            return std::nullopt;
          } else {
            ipv4Piece = ipv4Piece * 10 + number;
          }
          if (ipv4Piece > 255) return std::nullopt;
          ++p;
        }
        address[pieceIndex] = static_cast<uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      if (numbersSeen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[pieceIndex] = static_cast<uint16_t>(value);
    ++pieceIndex;
  }
  if (compress != -1) {
    int swaps = pieceIndex - compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap(address[pieceIndex], address[compress + swaps - 1]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serializeIPv6(const IPv6& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > bestLength) {
      bestLength = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const uint16_t v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (v >> shift) & 15;
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  return out;
}

// --- Domains -------------------------------------------------------------

const UIDNA* uts46(bool beStrict) {
  // Nontransitional processing, CheckBidi and CheckJoiners always; the
  // strict variant adds UseSTD3ASCIIRules. Hyphen and DNS length checks are
  // not ICU options: they are filtered from the reported errors below.
  static const UIDNA* lenient = [] {
    UErrorCode err = U_ZERO_ERROR;
    return uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &err);
  }();
  static const UIDNA* strict = [] {
    UErrorCode err = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                               UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_USE_STD3_RULES,
                           &err);
  }();
  return beStrict ? strict : lenient;
}

bool isAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// One ICU UTS #46 ToASCII call. ICU's punycode converts at most 1000 code
// points per label, so a longer non-ASCII label fails (DNS allows 63 bytes). Errors that the lenient profile does not
// check (hyphen placement, DNS lengths) are ignored.
Result<std::string> icuToAscii(std::string_view domain, bool beStrict) {
  const UIDNA* idna = uts46(beStrict);
  if (idna == nullptr) return hostError("IDNA unavailable");
  if (domain.size() > static_cast<size_t>(INT32_MAX / 8)) return hostError("domain too long");
  std::string result(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                  result.data(), static_cast<int32_t>(result.size()), &info, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      result.resize(static_cast<size_t>(length) + 1);
      continue;
    }
    if (U_FAILURE(err)) return hostError("domain to ASCII failed");
    uint32_t errors = info.errors;
    if (!beStrict) {
      errors &= ~uint32_t(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                          UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4);
    }
    if (errors != 0) return hostError("domain to ASCII failed");
    result.resize(static_cast<size_t>(length));
    return result;
  }
  return hostError("domain to ASCII failed");
}

// True when the mapped, punycode-decoded form of `domain` has a character of
// Bidi class R, AL or AN (a "Bidi domain name").
bool isBidiDomain(std::string_view domain, bool beStrict) {
  std::string unicode(domain.size() * 2 + 64, '\0');
  int32_t length = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    length = uidna_nameToUnicodeUTF8(uts46(beStrict), domain.data(), static_cast<int32_t>(domain.size()),
                                     unicode.data(), static_cast<int32_t>(unicode.size()), &info, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      unicode.resize(static_cast<size_t>(length) + 1);
      continue;
    }
    if (U_FAILURE(err)) return false;
    break;
  }
  const char* s = unicode.data();
  int32_t i = 0;
  const int32_t n = std::min<int32_t>(length, static_cast<int32_t>(unicode.size()));
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) continue;
    const UCharDirection d = u_charDirection(c);
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) return true;
  }
  return false;
}

// ICU's UTS #46 code moves the rest of the name each time a label changes
// length, which is quadratic for a long name with many labels. Labels are
// processed independently except for one domain-wide rule (the Bidi rules
// apply to every label once any label makes it a Bidi domain name), so a
// long name is converted in chunks of whole labels split at ASCII dots
// (mapping never turns "." into anything else); when some chunk is a Bidi
// domain name, the other chunks are checked again behind an extra
// right-to-left label (U+05D0, valid under the Bidi rules) so that ICU
// applies the Bidi rules to their labels too.
constexpr size_t kIdnaChunk = 4096;

Result<std::string> chunkedToAscii(std::string_view domain, bool beStrict) {
  if (domain.size() <= kIdnaChunk) return icuToAscii(domain, beStrict);
  std::vector<std::string_view> chunks;
  size_t start = 0;
  while (start <= domain.size()) {
    size_t cut = std::string_view::npos;
    if (domain.size() - start > kIdnaChunk) {
      cut = domain.find('.', start + kIdnaChunk);
      if (cut + 1 >= domain.size()) cut = std::string_view::npos;  // keep a trailing dot inside
    }
    if (cut == std::string_view::npos) {
      chunks.push_back(domain.substr(start));
      break;
    }
    chunks.push_back(domain.substr(start, cut - start));
    start = cut + 1;
  }
  std::string result;
  result.reserve(domain.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    auto part = icuToAscii(chunks[i], beStrict);
    if (!part) return part.error();
    if (i != 0) result += '.';
    result += *part;
  }
  std::vector<bool> bidi(chunks.size());
  bool anyBidi = false;
  for (size_t i = 0; i < chunks.size(); ++i) {
    bidi[i] = isBidiDomain(chunks[i], beStrict);
    anyBidi = anyBidi || bidi[i];
  }
  if (anyBidi) {
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (bidi[i]) continue;
      std::string withRtl = "\xD7\x90.";
      withRtl.append(chunks[i]);
      auto checked = icuToAscii(withRtl, beStrict);
      if (!checked) return checked.error();
    }
  }
  return result;
}

}  // namespace

Result<std::string> domainToAscii(std::string_view domain, bool beStrict) {
  std::string result;
  if (!beStrict && isAscii(domain)) {
    // An ASCII domain is only lower-cased; its "xn--" labels are not
    // decoded or checked (only a domain with non-ASCII code points goes
    // through UTS #46, which validates every label, "xn--" ones included).
    result.reserve(domain.size());
    for (char c : domain) result += asciiLower(c);
  } else {
    std::string repaired;
    if (!isValidUtf8(domain)) {
      repaired = toValidUtf8(domain);
      domain = repaired;
    }
    auto converted = chunkedToAscii(domain, beStrict);
    if (!converted) return converted.error();
    result = std::move(converted).value();
  }
  if (result.empty()) return hostError("empty domain");
  for (char c : result) {
    if (isForbiddenDomainCodePoint(static_cast<unsigned char>(c))) {
      return hostError("forbidden domain code point");
    }
  }
  return result;
}

Result<UrlHost> parseHost(std::string_view input, bool isOpaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return hostError("unclosed IPv6 address");
    auto address = parseIPv6(input.substr(1, input.size() - 2));
    if (!address) return hostError("invalid IPv6 address");
    return UrlHost{"[" + serializeIPv6(*address) + "]", HostKind::IPv6};
  }
  if (isOpaque) {
    for (char c : input) {
      if (isForbiddenHostCodePoint(static_cast<unsigned char>(c))) {
        return hostError("forbidden host code point");
      }
    }
    std::string repaired;
    if (!isValidUtf8(input)) {
      repaired = toValidUtf8(input);
      input = repaired;
    }
    std::string encoded;
    appendEncoded(encoded, input, PercentEncodeSet::C0Control);
    const HostKind kind = encoded.empty() ? HostKind::Empty : HostKind::Opaque;
    return UrlHost{std::move(encoded), kind};
  }
  if (input.empty()) return hostError("empty host");
  auto ascii = domainToAscii(percentDecode(input), false);
  if (!ascii) return ascii.error();
  if (endsInANumber(*ascii)) {
    auto address = parseIPv4(*ascii);
    if (!address) return hostError("invalid IPv4 address");
    return UrlHost{serializeIPv4(*address), HostKind::IPv4};
  }
  return UrlHost{std::move(ascii).value(), HostKind::Domain};
}

}  // namespace ph::web

// UTF-8 validation, repair, decoding and encoding: the one home of these
// helpers for every layer. Well-formed means the Unicode definition: no
// overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ph::web {

// Length (1 to 4) of the well-formed sequence starting at byte `i` of `s`,
// or 0 when none starts there.
size_t utf8SequenceLength(std::string_view s, size_t i);

bool isValidUtf8(std::string_view s);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one per maximal
// subpart, as the WHATWG Encoding Standard's "UTF-8 decode without BOM"
// does: "\xF0\x9F\x98" is one U+FFFD, "\xC0\x80" two.
std::string toValidUtf8(std::string_view bytes);

// Decodes the code point starting at byte `i` of well-formed `s`; `next`
// gets the index after it.
char32_t decodeUtf8At(std::string_view s, size_t i, size_t& next);

void appendUtf8(std::string& out, char32_t cp);

// The bidi embedding, override and isolate controls (LRE, RLE, PDF, LRO,
// RLO; LRI, RLI, FSI, PDI): text from outside that holds one can show in
// another order than it is read ("gnp.exe" as "exe.png").
constexpr bool isBidiControl(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

}  // namespace ph::web

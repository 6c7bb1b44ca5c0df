#include "web/percent_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ph::web {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  std::string input;
  std::string expected;
};

std::string rep(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kFffd;
  return s;
}

TEST(Utf8Lossy, ValidTextIsUnchanged) {
  const std::vector<std::string> valid = {
      "",
      "plain ascii",
      std::string("nul\0inside", 10),
      "\xC2\x80",                  // U+0080, smallest two-byte form
      "\xDF\xBF",                  // U+07FF
      "\xE0\xA0\x80",              // U+0800, smallest three-byte form
      "\xED\x9F\xBF",              // U+D7FF, just below the surrogates
      "\xEE\x80\x80",              // U+E000, just above the surrogates
      "\xEF\xBF\xBF",              // U+FFFF
      "\xF0\x90\x80\x80",          // U+10000
      "\xF4\x8F\xBF\xBF",          // U+10FFFF, the largest scalar value
      "\xEF\xBB\xBF" "BOM kept",   // a leading byte order mark is a character
      "\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x89\x93\xE5\xBC\x80\xE2\x80\xA6",
  };
  for (const auto& s : valid) EXPECT_EQ(utf8Lossy(s), s) << s;
}

TEST(Utf8Lossy, InvalidSequencesAreReplacedPerMaximalSubpart) {
  const std::vector<Case> cases = {
      {"\x80", rep(1)},                                 // lone continuation byte
      {"a\xBFz", "a" + rep(1) + "z"},
      {"\xC0\xAF", rep(2)},                             // C0/C1 never start a sequence
      {"\xC1\xBF", rep(2)},
      {"\xE0\x80\xAF", rep(3)},                         // overlong three-byte form
      {"\xF0\x80\x80\xAF", rep(4)},                     // overlong four-byte form
      {"\xED\xA0\x80", rep(3)},                         // surrogate U+D800
      {"\xED\xBF\xBF", rep(3)},                         // surrogate U+DFFF
      {"\xF4\x90\x80\x80", rep(4)},                     // above U+10FFFF
      {"\xF5\x80\x80\x80", rep(4)},                     // F5..FF never start a sequence
      {"\xFE", rep(1)},
      {"\xFF", rep(1)},
      {"\xC3", rep(1)},                                 // truncated at the end
      {"\xE2\x82", rep(1)},
      {"\xF0\x9F\x98", rep(1)},
      {"\xE2\x82" "A", rep(1) + "A"},                   // truncated before ASCII
      {"\xF0\x9F\x98" "x", rep(1) + "x"},
      {"\xC3\x28", rep(1) + "("},
      {"\xE2\x28\xA1", rep(1) + "(" + rep(1)},
      {"\xC2\xC3\xA9", rep(1) + "\xC3\xA9"},            // the breaking byte starts anew
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", rep(1) + "\xF0\x9F\x98\x80"},
      // The example table of the Unicode Standard, chapter 3 (U+FFFD
      // substitution of maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + rep(1) + rep(1) + rep(1) + "b" + rep(1) + "c" + rep(2) + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Lossy(c.input), c.expected) << testing::PrintToString(c.input);
  }
}

TEST(Utf8Lossy, OutputIsAlwaysValid) {
  // Every two-byte input: the output, decoded again, must not change.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string in{static_cast<char>(a), static_cast<char>(b)};
      const std::string once = utf8Lossy(in);
      ASSERT_EQ(utf8Lossy(once), once) << a << " " << b;
    }
  }
}

TEST(PercentDecodeUtf8Lossy, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"/index.html", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"%41%4a%4A%4b", "AJJK"},                        // hex digits in either case
      {"plugin%3A__VANTLE_CHANNEL__%7Cfetch", "plugin:__VANTLE_CHANNEL__|fetch"},
      {"plugin%3a__VANTLE_CHANNEL__%7cfetch", "plugin:__VANTLE_CHANNEL__|fetch"},
      {"/%zz", "/%zz"},                                // invalid escapes pass through
      {"%", "%"},
      {"a%", "a%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"%g4", "%g4"},
      {"%%41", "%A"},                                  // the first % stays, %41 decodes
      {"%2541", "%41"},                                // decoded once only
      {"100%", "100%"},
      {"%20space%20", " space "},
      {"+", "+"},                                      // no form decoding
      {"%00", std::string("\0", 1)},
      {"%E2%82%AC", "\xE2\x82\xAC"},                   // U+20AC
      {"%e6%ad%a3", "\xE6\xAD\xA3"},
      {"%F0%9F%A6%90", "\xF0\x9F\xA6\x90"},             // U+1F990
      {"%FF", kFffd},
      {"%C3%28", kFffd + "("},
      {"%E2%82", kFffd},
      {"%E2%82x", kFffd + "x"},
      {"%ED%A0%80", rep(3)},
      {"a%C0%AFb", "a" + rep(2) + "b"},
      {"\xC3\xA9%C3%A9", "\xC3\xA9\xC3\xA9"},          // raw UTF-8 bytes stay
      {"\xFF%41", kFffd + "A"},                        // raw invalid bytes are replaced
      {"%C3\xA9", "\xC3\xA9"},                         // escape and raw byte join up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentDecodeUtf8Lossy(c.input), c.expected) << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace ph::web

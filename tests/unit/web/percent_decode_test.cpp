#include "web/percent_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replacement_text.h"

namespace ph::web {
namespace {

using namespace testing_text;

TEST(PercentDecodeUtf8Lossy, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"/index.html", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"%41%4a%4A%4b", "AJJK"},  // hex digits in either case
      {"plugin%3A__VANTLE_CHANNEL__%7Cfetch", "plugin:__VANTLE_CHANNEL__|fetch"},
      {"plugin%3a__VANTLE_CHANNEL__%7cfetch", "plugin:__VANTLE_CHANNEL__|fetch"},
      {"/%zz", "/%zz"},  // invalid escapes pass through
      {"%", "%"},
      {"a%", "a%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"%g4", "%g4"},
      {"%%41", "%A"},    // the first % stays, %41 decodes
      {"%2541", "%41"},  // decoded once only
      {"100%", "100%"},
      {"%20space%20", " space "},
      {"+", "+"},  // no form decoding
      {"%00", std::string("\0", 1)},
      {"%E2%82%AC", "\xE2\x82\xAC"},  // U+20AC
      {"%e6%ad%a3", "\xE6\xAD\xA3"},
      {"%F0%9F%A6%90", "\xF0\x9F\xA6\x90"},  // U+1F990
      {"%FF", kFffd},
      {"%C3%28", kFffd + "("},
      {"%E2%82", kFffd},
      {"%E2%82x", kFffd + "x"},
      {"%ED%A0%80", rep(3)},
      {"a%C0%AFb", "a" + rep(2) + "b"},
      {"\xC3\xA9%C3%A9", "\xC3\xA9\xC3\xA9"},  // raw UTF-8 bytes stay
      {"\xFF%41", kFffd + "A"},                // raw invalid bytes are replaced
      {"%C3\xA9", "\xC3\xA9"},                 // escape and raw byte join up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentDecodeUtf8Lossy(c.input), c.expected) << testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace ph::web

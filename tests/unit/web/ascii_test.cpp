#include "web/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace ph::web {
namespace {

TEST(Ascii, ClassesAndCaseCoverExactlyTheAsciiRanges) {
  // Every byte, read as a (possibly signed) char: nothing above 0x7F is a
  // letter, a digit or changes case.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const auto u = static_cast<unsigned char>(c);
    const bool upper = b >= 'A' && b <= 'Z';
    const bool lower = b >= 'a' && b <= 'z';
    const bool digit = b >= '0' && b <= '9';
    EXPECT_EQ(isAsciiAlpha(u), upper || lower) << b;
    EXPECT_EQ(isAsciiDigit(u), digit) << b;
    EXPECT_EQ(isAsciiAlnum(u), upper || lower || digit) << b;
    EXPECT_EQ(isAsciiHexDigit(u), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) << b;
    EXPECT_EQ(asciiLower(c), upper ? static_cast<char>(b + 32) : c) << b;
    EXPECT_EQ(asciiUpper(c), lower ? static_cast<char>(b - 32) : c) << b;
  }
  // Code points beyond ASCII whose low byte is a letter are not letters.
  EXPECT_FALSE(isAsciiAlpha(U'\x141'));
  EXPECT_FALSE(isAsciiDigit(U'\x130'));
}

TEST(Ascii, HexValue) {
  const struct {
    char32_t c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
               {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {U'\xFF10', -1}};
  for (const auto& c : cases) EXPECT_EQ(hexValue(c.c), c.value) << static_cast<unsigned>(c.c);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(hexValue(static_cast<unsigned char>(kUpperHexDigits[v])), v);
}

TEST(Ascii, CaseInsensitiveComparisonFoldsOnlyAscii) {
  EXPECT_EQ(asciiLowercase("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
  EXPECT_TRUE(equalsIgnoringAsciiCase("Vantle-Invoke-Key", "vantle-invoke-key"));
  EXPECT_TRUE(equalsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(equalsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É and é differ outside ASCII
  EXPECT_FALSE(equalsIgnoringAsciiCase("a[", "A{"));              // '[' and '{' are 32 apart, not letters
}

}  // namespace
}  // namespace ph::web

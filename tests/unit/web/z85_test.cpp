/*
 * Checks the Z85 encoder and decoder against one shared table of byte and text pairs, used in both
 * directions, and then by round trips of random bytes. Four bytes, read as a big-endian number,
 * correspond to five base-85 digits, most significant first. The rejection tests compare whole
 * error messages, so rewording one in the library means changing it here too.
 */
#include "web/z85.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace ph::web {
namespace {

struct Vector {
  std::vector<uint8_t> bytes;
  std::string text;
};

// Built once, on first use, and shared by both tests below, so a new pair is checked for encoding
// and decoding alike.
const std::vector<Vector>& vectors() {
  static const std::vector<Vector> v = {
      {{}, ""},
      // The test vector of ZeroMQ RFC 32.
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
      {{0x00, 0x00, 0x00, 0x00}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},  // 2^32 - 1, the largest group
      {{0x00, 0x00, 0x00, 0x01}, "00001"},
      {{0x00, 0x00, 0x00, 0x54}, "0000#"},  // 84, the last digit
      {{0x00, 0x00, 0x00, 0x55}, "00010"},  // 85 carries into the next digit
  };
  return v;
}

TEST(Z85, EncodesKnownVectors) {
  for (const auto& v : vectors()) {
    auto r = z85Encode(v.bytes);
    ASSERT_TRUE(r.ok()) << v.text;
    EXPECT_EQ(*r, v.text);
  }
}

TEST(Z85, DecodesKnownVectors) {
  for (const auto& v : vectors()) {
    auto r = z85Decode(v.text);
    ASSERT_TRUE(r.ok()) << v.text;
    EXPECT_EQ(*r, v.bytes) << v.text;
  }
}

TEST(Z85, AlphabetIsTheRfcOrder) {
  ASSERT_EQ(kZ85Alphabet.size(), 85u);
  // A set drops duplicates, so a size of 85 shows that no character stands for two digits.
  EXPECT_EQ(std::set<char>(kZ85Alphabet.begin(), kZ85Alphabet.end()).size(), 85u);
  // The digit values: 0..9, a..z, A..Z, then the signs.
  std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x24,
                                0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x3F};
  // The four groups hold 10, 36, 62 and 63: the first digit of each letter range and the first two
  // signs, hence "a", "A", "." and "-" in last place.
  auto r = z85Encode(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "0000a0000A0000.0000-");
}

TEST(Z85, SixteenRandomBytesGiveTwentyAlphabetCharactersAndRoundTrip) {
  // The fixed seed repeats the same bytes in every run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(16);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    auto text = z85Encode(bytes);
    ASSERT_TRUE(text.ok());
    // Sixteen bytes are four groups of five characters.
    ASSERT_EQ(text->size(), 20u);
    EXPECT_EQ(text->find_first_not_of(kZ85Alphabet), std::string::npos);
    auto back = z85Decode(*text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, bytes);
  }
}

TEST(Z85, EncodeRejectsLengthsNotMultipleOfFour) {
  for (size_t n : {1u, 2u, 3u, 5u, 15u, 17u}) {
    std::vector<uint8_t> bytes(n, 0x41);
    auto r = z85Encode(bytes);
    ASSERT_FALSE(r.ok()) << n;
    EXPECT_EQ(r.error().message, "Z85 input length must be a multiple of 4");
  }
}

TEST(Z85, DecodeRejectsBadText) {
  struct Bad {
    std::string text;
    std::string message;
  };
  // The entry with a NUL passes its length, since the literal alone would end at four characters
  // and fail for its length instead. The last entry overflows only in its third group, after two
  // valid ones.
  const std::vector<Bad> bad = {
      {"Hell", "Z85 text length must be a multiple of 5"},
      {"HelloWorl", "Z85 text length must be a multiple of 5"},
      {"Hell~", "Z85 text contains a character outside the alphabet"},
      {"Hell ", "Z85 text contains a character outside the alphabet"},
      {"Hello\"orld", "Z85 text contains a character outside the alphabet"},
      {std::string("Hell\0", 5), "Z85 text contains a character outside the alphabet"},
      {"Hell\xC3", "Z85 text contains a character outside the alphabet"},
      {"%nSc1", "Z85 group exceeds 32 bits"},  // 2^32
      {"#####", "Z85 group exceeds 32 bits"},  // 85^5 - 1
      {"HelloWorld%nSc1", "Z85 group exceeds 32 bits"},
  };
  for (const auto& b : bad) {
    auto r = z85Decode(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(r.error().message, b.message) << b.text;
  }
}

}  // namespace
}  // namespace ph::web

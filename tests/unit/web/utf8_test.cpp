#include "web/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replacement_text.h"

namespace ph::web {
namespace {

using namespace testing_text;

TEST(ToValidUtf8, ValidTextIsUnchanged) {
  const std::vector<std::string> valid = {
      "",
      "plain ascii",
      std::string("nul\0inside", 10),
      "\xC2\x80",          // U+0080, smallest two-byte form
      "\xDF\xBF",          // U+07FF
      "\xE0\xA0\x80",      // U+0800, smallest three-byte form
      "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
      "\xEE\x80\x80",      // U+E000, just above the surrogates
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000
      "\xF4\x8F\xBF\xBF",  // U+10FFFF, the largest scalar value
      "\xEF\xBB\xBF"
      "BOM kept",  // a leading byte order mark is a character
      "\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x89\x93\xE5\xBC\x80\xE2\x80\xA6",
  };
  for (const auto& s : valid) EXPECT_EQ(toValidUtf8(s), s) << s;
}

TEST(ToValidUtf8, InvalidSequencesAreReplacedPerMaximalSubpart) {
  const std::vector<Case> cases = {
      {"\x80", rep(1)},  // lone continuation byte
      {"a\xBFz", "a" + rep(1) + "z"},
      {"\xC0\xAF", rep(2)},  // C0/C1 never start a sequence
      {"\xC1\xBF", rep(2)},
      {"\xE0\x80\xAF", rep(3)},      // overlong three-byte form
      {"\xF0\x80\x80\xAF", rep(4)},  // overlong four-byte form
      {"\xED\xA0\x80", rep(3)},      // surrogate U+D800
      {"\xED\xBF\xBF", rep(3)},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", rep(4)},  // above U+10FFFF
      {"\xF5\x80\x80\x80", rep(4)},  // F5..FF never start a sequence
      {"\xFE", rep(1)},
      {"\xFF", rep(1)},
      {"\xC3", rep(1)},  // truncated at the end
      {"\xE2\x82", rep(1)},
      {"\xF0\x9F\x98", rep(1)},
      {"\xE2\x82"
       "A",
       rep(1) + "A"},  // truncated before ASCII
      {"\xF0\x9F\x98"
       "x",
       rep(1) + "x"},
      {"\xC3\x28", rep(1) + "("},
      {"\xE2\x28\xA1", rep(1) + "(" + rep(1)},
      {"\xC2\xC3\xA9", rep(1) + "\xC3\xA9"},  // the breaking byte starts anew
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", rep(1) + "\xF0\x9F\x98\x80"},
      // The example table of the Unicode Standard, chapter 3 (U+FFFD
      // substitution of maximal subparts).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + rep(1) + rep(1) + rep(1) + "b" + rep(1) + "c" + rep(2) + "d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toValidUtf8(c.input), c.expected) << testing::PrintToString(c.input);
  }
}

TEST(ToValidUtf8, OutputIsAlwaysValid) {
  // Every two-byte input: the output, decoded again, must not change.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string in{static_cast<char>(a), static_cast<char>(b)};
      const std::string once = toValidUtf8(in);
      ASSERT_EQ(toValidUtf8(once), once) << a << " " << b;
    }
  }
}

TEST(IsValidUtf8, AgreesWithRepairOnEveryTwoAndThreeByteInput) {
  // Valid exactly when repair leaves the bytes alone; three bytes reach
  // every lead byte with every first and second continuation byte.
  for (int a = 0x80; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c : {0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0}) {
        const std::string in{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        ASSERT_EQ(isValidUtf8(in), toValidUtf8(in) == in) << a << " " << b << " " << c;
      }
    }
  }
}

TEST(Utf8SequenceLength, LengthOfTheSequenceAtAnIndex) {
  struct LengthCase {
    std::string text;
    size_t index;
    size_t length;
  };
  const std::vector<LengthCase> cases = {
      {"a", 0, 1},
      {"x\xC3\xA9", 1, 2},
      {"\xE2\x82\xAC", 0, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"\xF0\x9F\x98\x80", 1, 0},  // a continuation byte starts nothing
      {"\xF0\x9F\x98", 0, 0},      // truncated
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xC0\x80", 0, 0},          // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8SequenceLength(c.text, c.index), c.length) << testing::PrintToString(c.text) << " @" << c.index;
  }
}

TEST(Utf8Coding, EncodeThenDecodeGivesTheCodePointBack) {
  for (char32_t cp : {U'\0', U'A', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFF', U'\x10000',
                      U'\x1F600', U'\x10FFFF'}) {
    std::string bytes;
    appendUtf8(bytes, cp);
    ASSERT_TRUE(isValidUtf8(bytes)) << static_cast<unsigned>(cp);
    ASSERT_EQ(utf8SequenceLength(bytes, 0), bytes.size());
    size_t next = 0;
    EXPECT_EQ(decodeUtf8At(bytes, 0, next), cp);
    EXPECT_EQ(next, bytes.size());
  }
}

}  // namespace
}  // namespace ph::web

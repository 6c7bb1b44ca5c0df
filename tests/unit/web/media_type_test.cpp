/*
 * Exercises parseMediaType() and the value it returns, with one shared table of inputs and with
 * random strings. The table feeds two tests: the first compares serialize() with the expected text
 * or expects the parse to fail, the second parses that text again and expects an equal value.
 * Further tests look at single parts, at an empty value against a missing one, and at the essence
 * and parameters that tell body kinds apart. The table is built once and then read without
 * changes, so the tests do not depend on their order.
 */
#include "web/media_type.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ph::web {
namespace {

// An empty `serialized` can stand for failure because a value that parses has at least a type, a
// slash and a subtype, so its own text is not empty.
struct Case {
  std::string input;
  std::string serialized;  // empty: the input is not a media type
};

// Mostly the examples the MIME Sniffing Standard's conformance data uses.
const std::vector<Case>& cases() {
  // Built on first use and returned by reference, so it outlives the loops that refer into it. The
  // row with a NUL passes its length, 18, because construction from the bare literal would stop at
  // the NUL. Literals are split after \x0B and \x7F where the next letter is a hex digit, which
  // the escape would otherwise swallow.
  static const std::vector<Case> c = {
      // Type and subtype.
      {"text/html", "text/html"},
      {"TEXT/HTML", "text/html"},
      {"Application/JSON", "application/json"},
      {"x/x", "x/x"},
      {"image/svg+xml", "image/svg+xml"},
      {"a!#$%&'*+-.^_`|~0/z", "a!#$%&'*+-.^_`|~0/z"},
      {"\n\r\t x/x;x=x\n\r\t ", "x/x;x=x"},
      {"x/x\n\r\t ;x=x", "x/x;x=x"},
      {"text/html ;charset=gbk", "text/html;charset=gbk"},
      // Parameters.
      {"text/html;charset=gbk", "text/html;charset=gbk"},
      {"TEXT/HTML;CHARSET=GBK", "text/html;charset=GBK"},
      {"text/html; charset=gbk", "text/html;charset=gbk"},
      {"text/html;charset=gbk(", "text/html;charset=\"gbk(\""},
      {"text/html;x=(;charset=gbk", "text/html;x=\"(\";charset=gbk"},
      {"text/html;charset=gbk;charset=windows-1255", "text/html;charset=gbk"},
      {"text/html;charset=();charset=GBK", "text/html;charset=\"()\""},
      {"text/html;CHARSET=gbk;charset=utf-8", "text/html;charset=gbk"},
      {"text/html;charset =gbk", "text/html"},
      {"text/html;charset= gbk", "text/html;charset=\" gbk\""},
      {"text/html;charset= \"gbk\"", "text/html;charset=\" \\\"gbk\\\"\""},
      {"text/html;charset=\x0Bgbk", "text/html"},
      {"text/html;charset=\x0Cgbk", "text/html"},
      {"text/html;\x0B"
       "charset=gbk",
       "text/html"},
      {"text/html;charset='gbk'", "text/html;charset='gbk'"},
      {"text/html;charset='gbk", "text/html;charset='gbk"},
      {"text/html;charset=gbk'", "text/html;charset=gbk'"},
      {"text/html;charset=';charset=GBK", "text/html;charset='"},
      {"text/html;test;charset=gbk", "text/html;charset=gbk"},
      {"text/html;test=;charset=gbk", "text/html;charset=gbk"},
      {"text/html;';charset=gbk", "text/html;charset=gbk"},
      {"text/html;\";charset=gbk", "text/html;charset=gbk"},
      {"text/html ; ; charset=gbk", "text/html;charset=gbk"},
      {"text/html;;;;charset=gbk", "text/html;charset=gbk"},
      {"text/html;charset= \";charset=GBK", "text/html;charset=\" \\\"\""},
      {"text/html;charset={gbk}", "text/html;charset=\"{gbk}\""},
      {"text/html;a=b;", "text/html;a=b"},
      {"text/html;", "text/html"},
      {"x/x;test", "x/x"},
      {"x/x;x= ", "x/x"},
      {"x/x;x=\t", "x/x"},
      {"x/x;x=", "x/x"},
      {"x/x;=x", "x/x"},
      {"x/x;\n\r\t x=x\n\r\t ;x=y", "x/x;x=x"},
      {"text/html;test=\xFF;charset=gbk", "text/html;test=\"\xFF\";charset=gbk"},
      {"text/html;\xFF=x;charset=gbk", "text/html;charset=gbk"},
      {"text/html;test=a\x7F"
       "b",
       "text/html"},
      {std::string("text/html;test=a\0b", 18), "text/html"},
      // Quoted strings.
      {"text/html;charset=\"gbk\"", "text/html;charset=gbk"},
      {"text/html;charset=\"gbk", "text/html;charset=gbk"},
      {"text/html;charset=gbk\"", "text/html;charset=\"gbk\\\"\""},
      {"text/html;charset=\" gbk\"", "text/html;charset=\" gbk\""},
      {"text/html;charset=\"gbk \"", "text/html;charset=\"gbk \""},
      {"text/html;charset=\"\\ gbk\"", "text/html;charset=\" gbk\""},
      {"text/html;charset=\"\\g\\b\\k\"", "text/html;charset=gbk"},
      {"text/html;charset=\"gbk\"x", "text/html;charset=gbk"},
      {"text/html;charset=\"shift_jis\"iso-2022-jp", "text/html;charset=shift_jis"},
      {"text/html;charset=\"\";charset=GBK", "text/html;charset=\"\""},
      {"text/html;charset=\";charset=GBK", "text/html;charset=\";charset=GBK\""},
      {"text/html;charset=\"a;b\";x=y", "text/html;charset=\"a;b\";x=y"},
      {"x/x;test=\"\\", "x/x;test=\"\\\\\""},
      {"x/x;test=\"\\\\\"", "x/x;test=\"\\\\\""},
      {"x/x;test=\"a\\\"b\"", "x/x;test=\"a\\\"b\""},
      // Not media types.
      {"", ""},
      {"\t", ""},
      {"/", ""},
      {"bogus", ""},
      {"bogus/", ""},
      {"bogus/ ", ""},
      {"bogus/bogus/;", ""},
      {"/html", ""},
      {"</>", ""},
      {"(/)", ""},
      {"{/}", ""},
      {"\xFF/\xFF", ""},
      {"text /html", ""},
      {"text/ html", ""},
      {"te xt/html", ""},
      {"\"text/html\"", ""},
      {"text/html(;doesnot=matter", ""},
      {";/x", ""},
      {"text/;x=y", ""},
  };
  return c;
}

TEST(MediaType, ParsesAndSerializesTable) {
  for (const auto& c : cases()) {
    const auto mt = parseMediaType(c.input);
    // Rows that must fail leave the loop here, as there is no value to serialize.
    if (c.serialized.empty()) {
      EXPECT_FALSE(mt.has_value()) << testing::PrintToString(c.input);
      continue;
    }
    // Fatal, because the next line dereferences the optional. It ends the whole test, so rows
    // after a failing one are not checked in that run.
    ASSERT_TRUE(mt.has_value()) << testing::PrintToString(c.input);
    EXPECT_EQ(mt->serialize(), c.serialized) << testing::PrintToString(c.input);
  }
}

// The text may differ from the input but must carry the same value. For example `charset= gbk` is
// written as `charset=" gbk"`, and the quotes must give the leading space back on the second
// parse.
TEST(MediaType, SerializationParsesBackToTheSameValue) {
  for (const auto& c : cases()) {
    const auto mt = parseMediaType(c.input);
    if (!mt) continue;
    const auto again = parseMediaType(mt->serialize());
    ASSERT_TRUE(again.has_value()) << testing::PrintToString(c.input);
    EXPECT_EQ(*again, *mt) << testing::PrintToString(c.input);
  }
}

TEST(MediaType, Parts) {
  // One header with several rules at work: the type and the names are lower-cased, the space after
  // 0.5 is trimmed, and the second charset is dropped because the first one wins. That leaves two
  // parameters, in the order they appeared.
  const auto mt = parseMediaType(" Text/HTML ; Charset=\"Shift_JIS\" ; q=0.5 ; charset=x");
  ASSERT_TRUE(mt.has_value());
  EXPECT_EQ(mt->type, "text");
  EXPECT_EQ(mt->subtype, "html");
  EXPECT_EQ(mt->essence(), "text/html");
  // Fatal, so that the indexing below cannot run past the end of a shorter list.
  ASSERT_EQ(mt->parameters.size(), 2u);
  EXPECT_EQ(mt->parameters[0], (std::pair<std::string, std::string>{"charset", "Shift_JIS"}));
  EXPECT_EQ(mt->parameters[1], (std::pair<std::string, std::string>{"q", "0.5"}));
  EXPECT_EQ(mt->parameter("charset"), "Shift_JIS");  // values keep their case
  EXPECT_EQ(mt->parameter("CHARSET"), "Shift_JIS");  // names do not matter
  EXPECT_EQ(mt->parameter("q"), "0.5");
  EXPECT_FALSE(mt->parameter("boundary").has_value());
  // A parameter without a name is dropped while parsing, as the `x/x;=x` row shows, so looking up
  // the empty name finds nothing.
  EXPECT_FALSE(mt->parameter("").has_value());
}

// Quoting decides here: `x=""` keeps the parameter, while the bare `x=` in the table loses it. A
// caller must test has_value() to tell the two apart, not whether the text is empty.
TEST(MediaType, EmptyQuotedValueIsKeptAndDistinctFromAbsent) {
  const auto mt = parseMediaType("a/b;x=\"\"");
  ASSERT_TRUE(mt.has_value());
  ASSERT_TRUE(mt->parameter("x").has_value());
  EXPECT_EQ(*mt->parameter("x"), "");
}

// How the bridge decides the body kind: essence plus "no parameters".
TEST(MediaType, JsonAndOctetStreamRecognition) {
  // `hasParameters` tells what is left after parsing, not whether the header has a semicolon.
  struct Kind {
    std::string header;
    std::string essence;
    bool hasParameters;
  };
  const std::vector<Kind> kinds = {
      {"application/json", "application/json", false},
      {"APPLICATION/JSON", "application/json", false},
      {"Application/Octet-Stream", "application/octet-stream", false},
      {"application/json; charset=utf-8", "application/json", true},
      {"application/json;", "application/json", false},          // nothing after ";"
      {"application/json; charset", "application/json", false},  // a name alone is dropped
      {"text/plain", "text/plain", false},
  };
  for (const auto& k : kinds) {
    const auto mt = parseMediaType(k.header);
    ASSERT_TRUE(mt.has_value()) << k.header;
    EXPECT_EQ(mt->essence(), k.essence) << k.header;
    EXPECT_EQ(!mt->parameters.empty(), k.hasParameters) << k.header;
  }
}

TEST(MediaType, RandomInputRoundTripsStably) {
  // The fixed seed and the plain `%`, in place of a library distribution, give the same strings on
  // each run, so a failure can be repeated.
  std::mt19937 rng(3);
  const std::string alphabet = "aB/;=\" \\\t\n(x\xFF,";
  int parsed = 0;
  for (int round = 0; round < 50000; ++round) {
    // Mostly a valid start, so that the parameter rules get exercised.
    std::string in = rng() % 4 == 0 ? "" : "Ty/sUB;";
    // Adds 0 to 15 characters, drawn from delimiters, quotes, a backslash, white space, letters
    // and a byte outside ASCII.
    for (int i = rng() % 16; i > 0; --i) in += alphabet[rng() % alphabet.size()];
    const auto mt = parseMediaType(in);
    if (!mt) continue;
    ++parsed;
    const std::string s = mt->serialize();
    const auto again = parseMediaType(s);
    ASSERT_TRUE(again.has_value()) << testing::PrintToString(in);
    ASSERT_EQ(*again, *mt) << testing::PrintToString(in);
    // Writing must also settle after one round: the text of the second value is the same, byte for
    // byte, as the text of the first.
    ASSERT_EQ(again->serialize(), s) << testing::PrintToString(in);
  }
  // Guards against a loop that passes because `continue` skips nearly everything. About three
  // rounds in four begin with a complete type and subtype, so roughly 37500 should parse whatever
  // follows.
  EXPECT_GT(parsed, 30000);
}

}  // namespace
}  // namespace ph::web

#include "web/log_line.h"

#include <gtest/gtest.h>

#include <string>

#include "web/utf8.h"

namespace ph::web {
namespace {

// What must never reach standard error raw: C0, DEL, C1, U+2028/2029 and
// the bidi embedding, override and isolate controls.
bool hasRawForbidden(std::string_view s) {
  if (!isValidUtf8(s)) return true;
  for (size_t i = 0; i < s.size();) {
    size_t next = i;
    char32_t cp = decodeUtf8At(s, i, next);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
        (cp >= 0x2066 && cp <= 0x2069))
      return true;
    i = next;
  }
  return false;
}

TEST(LogLine, EscapesWhatCouldForgeLinesOrReorderThem) {
  struct Case {
    std::string in;
    std::string line;     // logLine()
    std::string escaped;  // escapeLogText()
  };
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"PelorinHall 启动失败: 你好", "PelorinHall 启动失败: 你好", "PelorinHall 启动失败: 你好"},
      {"a\nb\r\tc", "a\\nb\\r\\tc", "a\\nb\\r\\tc"},
      {"\x1b[31mred", "\\u001b[31mred", "\\u001b[31mred"},
      {std::string("nul\0x", 5), "nul\\u0000x", "nul\\u0000x"},
      {"del\x7f", "del\\u007f", "del\\u007f"},
      {"c1 \xc2\x85 \xc2\x9b", "c1 \\u0085 \\u009b", "c1 \\u0085 \\u009b"},
      {"sep \xe2\x80\xa8 \xe2\x80\xa9", "sep \\u2028 \\u2029", "sep \\u2028 \\u2029"},
      {"gnp\xe2\x80\xae.exe", "gnp\\u202e.exe", "gnp\\u202e.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d",
       "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069",
       "\\u2066\\u2067\\u2068\\u2069"},
      // The neighbours of the escaped ranges stay.
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xc2\xa0",
       "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xc2\xa0",
       "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xc2\xa0"},
      {"bad \xff \xc0\x80 \xed\xa0\x80", "bad \\xff \\xc0\\x80 \\xed\\xa0\\x80",
       "bad \\xff \\xc0\\x80 \\xed\\xa0\\x80"},
      // Only an outside value's backslash is escaped: a line keeps its own.
      {"C:\\dir \\u202e", "C:\\dir \\u202e", "C:\\\\dir \\\\u202e"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logLine(c.in), c.line) << c.in;
    EXPECT_EQ(escapeLogText(c.in), c.escaped) << c.in;
    EXPECT_FALSE(hasRawForbidden(logLine(c.in))) << c.in;
  }
}

TEST(LogLine, EveryByteAndCodePointComesOutClean) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  for (char32_t cp : {0x80u, 0x9Fu, 0x2028u, 0x2029u, 0x202Au, 0x202Eu, 0x2066u, 0x2069u, 0x10FFFFu})
    appendUtf8(all, cp);
  EXPECT_FALSE(hasRawForbidden(logLine(all, 1u << 20)));
  EXPECT_FALSE(hasRawForbidden(escapeLogText(all)));
}

TEST(LogLine, ALongLineIsCutVisiblyAndNeverInsideAnEscapeOrCharacter) {
  const std::string mark = " \xe2\x80\xa6[cut: ";
  // 200 kB, as a long address in an error line would be.
  std::string longLine = "cannot open mailto:" + std::string(200000, 'a');
  std::string out = logLine(longLine);
  EXPECT_EQ(out.substr(0, kLogLineLimit), longLine.substr(0, kLogLineLimit));
  EXPECT_EQ(out.substr(kLogLineLimit), mark + std::to_string(longLine.size()) + " bytes]");
  EXPECT_EQ(logLine(std::string(kLogLineLimit, 'x')), std::string(kLogLineLimit, 'x'));

  // At every limit around a six-byte escape and a three-byte character, the
  // kept part is whole units and the mark counts the escaped line.
  const std::string line =
      "ab\x1b"
      "cd\xe4\xbd\xa0"
      "ef";  // escaped: ab\u001bcd你ef (15 bytes)
  for (size_t limit = 0; limit < 15; ++limit) {
    std::string cut = logLine(line, limit);
    size_t at = cut.find(mark);
    ASSERT_NE(at, std::string::npos) << limit;
    std::string kept = cut.substr(0, at);
    EXPECT_LE(kept.size(), limit);
    EXPECT_EQ(std::string("ab\\u001bcd\xe4\xbd\xa0"
                          "ef")
                  .substr(0, kept.size()),
              kept)
        << limit;
    EXPECT_TRUE(isValidUtf8(kept)) << limit;
    EXPECT_TRUE(kept.size() == 0 || kept.size() == 1 || kept.size() == 2 || kept.size() == 8 || kept.size() == 9 ||
                kept.size() == 10 || kept.size() == 13 || kept.size() == 14)
        << limit << ": " << kept;
    EXPECT_EQ(cut.substr(at), mark + "15 bytes]") << limit;
  }
  EXPECT_EQ(logLine(line, 15),
            "ab\\u001bcd\xe4\xbd\xa0"
            "ef");
}

}  // namespace
}  // namespace ph::web

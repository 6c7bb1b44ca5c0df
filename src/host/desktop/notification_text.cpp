#include "host/desktop/notification_text.h"

#include <vector>

#include "web/utf8.h"

namespace ph::host {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029; }
// C0, DEL and C1 (the Unicode general category Cc), and the bidi controls
// that would let a page show a name in another order than it is read.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || web::isBidiControl(c); }
bool isSpace(char32_t c) { return c == U' ' || c == U'\n'; }

// The code points of `text`, ill-formed sequences as U+FFFD; CR LF as one LF.
std::vector<char32_t> codePoints(std::string_view text) {
  const std::string valid = web::toValidUtf8(text);
  std::vector<char32_t> out;
  for (size_t i = 0; i < valid.size();) {
    size_t next = i;
    char32_t c = web::decodeUtf8At(valid, i, next);
    i = next;
    if (c == U'\n' && !out.empty() && out.back() == U'\r') {
      out.back() = U'\n';
      continue;
    }
    out.push_back(c);
  }
  return out;
}

void trim(std::vector<char32_t>& text) {
  size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  text.erase(text.begin(), text.begin() + long(start));
  while (!text.empty() && isSpace(text.back())) text.pop_back();
}

// Keeps at most `limit` code points; when any went (or `dropped` says that
// text went before), the last of them is "…".
std::string cut(std::vector<char32_t> text, std::size_t limit, bool dropped = false) {
  bool shortened = dropped || text.size() > limit;
  if (shortened) {
    if (text.size() > limit - 1) text.resize(limit - 1);
    while (!text.empty() && isSpace(text.back())) text.pop_back();
  }
  std::string out;
  for (char32_t c : text) web::appendUtf8(out, c);
  if (shortened) out += kEllipsis;
  return out;
}

}  // namespace

std::string notificationTitle(std::string_view text) {
  std::vector<char32_t> line;
  for (char32_t c : codePoints(text)) {
    if (isLineBreak(c) || c == U'\t') {
      if (line.empty() || line.back() != U' ') line.push_back(U' ');
    } else if (!isControl(c)) {
      line.push_back(c);
    }
  }
  trim(line);
  return cut(std::move(line), kMaxNotificationTitle);
}

std::string notificationBody(std::string_view text) {
  std::vector<char32_t> body;
  std::size_t lines = 1;
  bool full = false;     // the last line allowed has ended
  bool dropped = false;  // and something visible came after it
  for (char32_t c : codePoints(text)) {
    if (full) {
      if (!isLineBreak(c) && !isControl(c) && c != U' ') {
        dropped = true;
        break;
      }
    } else if (isLineBreak(c)) {
      if (lines == kMaxNotificationBodyLines) {
        full = true;
        continue;
      }
      ++lines;
      body.push_back(U'\n');
    } else if (c == U'\t') {
      body.push_back(U' ');
    } else if (!isControl(c)) {
      body.push_back(c);
    }
  }
  trim(body);
  return cut(std::move(body), kMaxNotificationBody, dropped);
}

}  // namespace ph::host

#include "web/log_line.h"

#include <unistd.h>

#include <algorithm>

#include "web/utf8.h"

namespace ph::web {

namespace {

// Code points that never appear raw in a line: C0, DEL, C1, the line and
// paragraph separators, and the bidi embedding, override and isolate
// controls (LRE, RLE, PDF, LRO, RLO; LRI, RLI, FSI, PDI).
bool escapedCodePoint(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || isBidiControl(cp);
}

void appendHex(std::string& out, unsigned value, int digits) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\u";
      appendHex(out, unsigned(cp), 4);
  }
}

// The unit of `text` at byte `i` as it is written (the character itself or
// its escape) into `unit`; answers the index after it.
std::size_t unitAt(std::string_view text, std::size_t i, bool escapeBackslash, std::string& unit) {
  unit.clear();
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    if (byte == '\\' && escapeBackslash) {
      unit = "\\\\";
    } else if (escapedCodePoint(byte)) {
      appendEscaped(unit, byte);
    } else {
      unit += char(byte);
    }
    return i + 1;
  }
  const std::size_t n = utf8SequenceLength(text, i);
  if (n == 0) {
    unit = "\\x";
    appendHex(unit, byte, 2);
    return i + 1;
  }
  std::size_t next = i + n;
  const char32_t cp = decodeUtf8At(text, i, next);
  if (escapedCodePoint(cp)) {
    appendEscaped(unit, cp);
  } else {
    unit.assign(text.substr(i, n));
  }
  return next;
}

}  // namespace

std::string escapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string unit;
  for (std::size_t i = 0; i < text.size();) {
    i = unitAt(text, i, true, unit);
    out += unit;
  }
  return out;
}

std::string logLine(std::string_view line, std::size_t limit) {
  std::string out;
  out.reserve(std::min(line.size(), limit) + 32);
  std::string unit;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t next = unitAt(line, i, false, unit);
    if (out.size() + unit.size() > limit) break;
    out += unit;
    i = next;
  }
  if (i == line.size()) return out;
  // The rest is only counted: the mark says how long the whole line was.
  std::size_t total = out.size();
  while (i < line.size()) {
    i = unitAt(line, i, false, unit);
    total += unit.size();
  }
  out += " \u2026[cut: " + std::to_string(total) + " bytes]";
  return out;
}

void writeLogLine(std::string_view line) { writeLogLines({line}); }

void writeLogLines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += logLine(line);
    out += '\n';
  }
  std::string_view left = out;
  while (!left.empty()) {
    ssize_t n = ::write(STDERR_FILENO, left.data(), left.size());
    if (n <= 0) return;
    left.remove_prefix(std::size_t(n));
  }
}

}  // namespace ph::web

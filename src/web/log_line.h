// Lines written to standard error. Whatever a line carries from outside (a
// page's value, an address, an error text of the system or a library) must
// not forge further lines, move a terminal's cursor or reorder what a reader
// sees, and no line may flood the terminal or a log:
//  - escapeLogText() is for one outside value inside a line: it escapes the
//    backslash too, so that what a reader sees names the bytes received;
//  - logLine() is the gate every line passes on its way out: it escapes
//    what is left (C0 and C1 controls, DEL, U+2028/U+2029, the bidi
//    embedding, override and isolate controls, bytes that are not UTF-8)
//    and cuts it at kLogLineLimit bytes with a visible mark;
//  - writeLogLine() writes logLine() and a newline to standard error in
//    one write, so that lines of several threads never interleave.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ph::web {

// The most bytes of one line (without its newline) on standard error; well
// within the size a pipe writes whole (PIPE_BUF, 4096).
inline constexpr std::size_t kLogLineLimit = 1000;

// `text` with the backslash, the controls, the line and paragraph
// separators, the bidi controls and invalid bytes escaped: "\\", "\n",
// "\r", "\t", "\u001b", "\u0085", "\u202e", "\xff". Printable text (also
// CJK) stays as it is. Not cut.
std::string escapeLogText(std::string_view text);

// The line as it is written: everything escapeLogText() escapes but the
// backslash (the line's own text keeps its backslashes, so an escaped value
// inside it is not escaped twice), cut to at most `limit` bytes plus the
// mark " …[cut: N bytes]" (N the escaped line's full size). A cut never
// splits an escape or a character.
std::string logLine(std::string_view line, std::size_t limit = kLogLineLimit);

// logLine(line) and a newline, in one write(2) to standard error. A closed
// or broken standard error is ignored. Any thread.
void writeLogLine(std::string_view line);
// The same for several lines that belong together, in one write.
void writeLogLines(std::initializer_list<std::string_view> lines);

}  // namespace ph::web

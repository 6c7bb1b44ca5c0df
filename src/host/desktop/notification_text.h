// The text of a desktop notification as the desktop receives it: plain
// text, without control characters (bidi embedding, override and isolate
// controls included), and short. Pages choose these texts, so
// none of them may break the notification's layout, hide in it, or fill
// the screen. (Markup is the desktop's affair: the platform shows the text
// as written.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ph::host {

// Longest title and body kept, in characters (code points); a longer text
// is cut and ends with "…".
inline constexpr std::size_t kMaxNotificationTitle = 100;
inline constexpr std::size_t kMaxNotificationBody = 400;
// Most lines of a body; the last one kept ends with "…" when more follow.
inline constexpr std::size_t kMaxNotificationBodyLines = 8;

// One line: line breaks and tabs become single spaces, other control
// characters and bidi controls go, ill-formed UTF-8 becomes U+FFFD; trimmed
// and cut.
std::string notificationTitle(std::string_view text);

// Line breaks (LF, CR LF, CR, U+2028, U+2029, NEL) kept as LF, tabs become
// spaces, other control characters go; trimmed, cut to the most lines and
// characters.
std::string notificationBody(std::string_view text);

}  // namespace ph::host

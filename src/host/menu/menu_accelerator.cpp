/*
 * Converts accelerator text such as "Ctrl+Shift+K" into modifiers and a key, and formats that pair
 * for GTK. parseAccelerator() stores its own spelling of the key, and gtkAccelerator() translates
 * it through the same two tables, so a key added to a table is known to both.
 */
#include "host/menu/menu_accelerator.h"

#include <algorithm>
#include <array>
#include <optional>

#include "web/ascii.h"

namespace ph::host {

namespace {

// Named keys: accepted spelling (lower case) -> GTK key name.
struct NamedKey {
  std::string_view name;
  std::string_view gtk;
};
// Names must be lower case, because tokens are lowered before the comparison. Several may share
// one GTK name: "esc" and "escape" both give "Escape".
constexpr std::array<NamedKey, 34> kNamedKeys{{
    {"enter", "Return"},
    {"return", "Return"},
    {"space", "space"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"equal", "equal"},
    {"comma", "comma"},
    {"period", "period"},
    {"slash", "slash"},
    {"backslash", "backslash"},
    {"semicolon", "semicolon"},
    {"quote", "apostrophe"},
    {"backquote", "grave"},
    {"bracketleft", "bracketleft"},
    {"bracketright", "bracketright"},
    {"numlock", "Num_Lock"},
}};

// Punctuation accepted as a key on its own, with its GTK key name.
constexpr std::array<NamedKey, 11> kPunctuation{{
    {"-", "minus"},
    {"=", "equal"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
}};

// Expects lower case. "f24" passes, "f25" is out of range, and "f0" and "f01" fail on the leading
// zero. The length limit also keeps n from overflowing.
bool isFunctionKey(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return false;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return key[1] != '0' && n >= 1 && n <= 24;
}

}  // namespace

// Reads modifiers until the key, which must be the last token. "Ctrl+" and "" fail with an empty
// key, "Ctrl" alone with no key, and "C+Shift" because a token follows the key.
Result<Accelerator> parseAccelerator(std::string_view text) {
  Accelerator acc;
  std::optional<std::string> key;
  std::size_t start = 0;
  // A trailing "+" after a separator is the plus key itself ("Ctrl++").
  while (start <= text.size()) {
    std::size_t end = text.find('+', start);
    // Only a "+" that ends the text counts as the key. Without this test, "Ctrl++" would produce
    // an empty token and be rejected.
    if (end == start && end + 1 == text.size()) end = std::string_view::npos;  // "...++"
    std::string_view token = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (token.empty()) return fail("invalid accelerator `" + std::string(text) + "`: empty key");
    std::string t = web::asciiLowercase(token);
    if (key) return fail("invalid accelerator `" + std::string(text) + "`: key must come last");
    if (t == "shift") {
      acc.modifiers |= ModShift;
    } else if (t == "ctrl" || t == "control") {
      acc.modifiers |= ModControl;
    } else if (t == "alt" || t == "opt" || t == "option") {
      acc.modifiers |= ModAlt;
    } else if (t == "cmd" || t == "command" || t == "super" || t == "meta" || t == "cmdorctrl" ||
               t == "commandorcontrol" || t == "cmdorcontrol" || t == "commandorctrl") {
      acc.modifiers |= ModCommand;
    } else if (t.size() == 1 && web::isAsciiAlnum(static_cast<unsigned char>(t[0]))) {
      key = t;
    } else if (t == "+") {
      // kPunctuation has no row for "+", so the key is stored under its kNamedKeys spelling.
      key = "plus";
    } else if (isFunctionKey(t)) {
      // Function keys match no table row in gtkAccelerator(), so "f5" must already be stored as
      // "F5".
      key = "F" + t.substr(1);
    } else {
      auto named = std::find_if(kNamedKeys.begin(), kNamedKeys.end(), [&](const NamedKey& k) { return k.name == t; });
      auto punct =
          std::find_if(kPunctuation.begin(), kPunctuation.end(), [&](const NamedKey& k) { return k.name == t; });
      if (named != kNamedKeys.end())
        key = std::string(named->name);
      else if (punct != kPunctuation.end())
        key = t;
      else
        return fail("invalid accelerator `" + std::string(text) + "`: unknown key `" + std::string(token) + "`");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!key) return fail("invalid accelerator `" + std::string(text) + "`: no key");
  acc.key = *key;
  return acc;
}

// Keys without a table row, such as letters, digits and function keys, are written unchanged.
// ModAlt with "-" gives "<Alt>minus".
std::string gtkAccelerator(const Accelerator& acc) {
  std::string out;
  if (acc.modifiers & ModShift) out += "<Shift>";
  // Control and Command both become <Control>, written once even when both are set, so the two
  // cannot be told apart in the result.
  if (acc.modifiers & (ModControl | ModCommand)) out += "<Control>";
  if (acc.modifiers & ModAlt) out += "<Alt>";
  std::string_view key = acc.key;
  for (const auto& k : kNamedKeys)
    if (k.name == key) return out + std::string(k.gtk);
  for (const auto& k : kPunctuation)
    if (k.name == key) return out + std::string(k.gtk);
  return out + std::string(key);
}

}  // namespace ph::host

// Keyboard accelerators of menu items: the text the menu module accepts
// ("Shift+CmdOrCtrl+Z") and the GTK accelerator text it becomes on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ph::host {

// Modifier keys of an accelerator. Command stands for Cmd/Super/Meta and
// becomes Ctrl on Linux; Alt is the option key.
enum Modifier : uint8_t {
  ModShift = 1,
  ModControl = 2,
  ModAlt = 4,
  ModCommand = 8,
};

struct Accelerator {
  uint8_t modifiers = 0;  // Modifier bits
  // The key: one lower-case letter or digit, a punctuation character, or a
  // named key such as "F11", "Enter", "Space", "Tab", "Escape".
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// Parses "Shift+CmdOrCtrl+Z" style text: modifiers (Shift; Ctrl/Control;
// Alt/Opt/Option; Cmd/Command/Super/Meta/CmdOrCtrl/CommandOrControl), then
// exactly one key, joined by "+", case-insensitive.
Result<Accelerator> parseAccelerator(std::string_view text);
// The GTK accelerator text on Linux ("<Shift><Control>z", "F11").
std::string gtkAccelerator(const Accelerator& accelerator);

}  // namespace ph::host

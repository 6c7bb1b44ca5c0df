// The application menu as the platform's menu bar on Linux.
#pragma once

#include <vector>

#include "host/menu/menu.h"
#include "platform/platform.h"

namespace ph::host {

// The menu bar for Linux: one section per submenu, in order. Hide, Hide
// Others, Show All and Services have no Linux equivalent and are left out,
// as are separators that would then stand first, last or next to another.
// Edit accelerators are shown but left to the web view; Toggle Full Screen
// uses F11; Minimize has no key (pages use Ctrl+M); Cmd becomes Ctrl. A
// submenu left without entries is disabled. Each activate callback calls
// `actions`, which must outlive the menu bar.
std::vector<platform::MenuSection> toPlatformMenu(const Menu& menu, MenuActions& actions);

}  // namespace ph::host

// Back, forward and reload, as browsers have them: Alt+Left and Alt+Right,
// the pointer's back and forward buttons, F5 (Shift+F5 or Ctrl+F5 without
// the cache). These are keys browsers keep from pages too; every other key
// a page may use stays the page's.
#pragma once

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace ph::host {

// The window's key bindings, acting on the web view `view` finds (none when
// it is gone).
std::vector<platform::KeyBinding> navigationKeys(std::function<platform::WebView*()> view);

// What the pointer's history buttons do to that web view.
std::function<void(platform::HistoryStep)> historyButtons(std::function<platform::WebView*()> view);

}  // namespace ph::host

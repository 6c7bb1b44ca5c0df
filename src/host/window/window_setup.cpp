/*
 * Copies a window definition into platform window options, deriving only size limits, position and
 * focus, and reads the environment switch for automation.
 */
#include "host/window/window_setup.h"

#include <cstdlib>

namespace ph::host {

platform::WindowOptions windowOptions(const WindowDefinition& d, std::optional<platform::Icon> icon) {
  platform::WindowOptions o;
  o.title = d.title;
  o.innerSize = {d.width, d.height};
  // Either bound alone sets the limit, the other becoming 0: minWidth 400 gives 400 x 0.
  if (d.minWidth || d.minHeight)
    o.minInnerSize = platform::LogicalSize{d.minWidth.value_or(0), d.minHeight.value_or(0)};
  if (d.maxWidth || d.maxHeight) {
    // A missing side gets 1e6, in effect unbounded.
    o.maxInnerSize = platform::LogicalSize{d.maxWidth.value_or(1e6), d.maxHeight.value_or(1e6)};
  }
  // Without a position the window is centred, whatever `center` says.
  if (d.x && d.y) o.position = platform::LogicalPosition{*d.x, *d.y};
  o.resizable = d.resizable;
  o.minimizable = d.minimizable;
  o.maximizable = d.maximizable;
  o.closable = d.closable;
  o.decorations = d.decorations;
  o.visible = d.visible;
  o.focus = d.focus && d.focusable;
  o.maximized = d.maximized;
  o.fullscreen = d.fullscreen;
  o.alwaysOnTop = d.alwaysOnTop;
  o.alwaysOnBottom = d.alwaysOnBottom;
  o.skipTaskbar = d.skipTaskbar;
  o.icon = icon;
  return o;
}

bool automationRequested() {
  const char* v = std::getenv("VANTLE_WEBVIEW_AUTOMATION");
  // Unset must be ruled out first, as string_view cannot take null; the match is exact, so "TRUE"
  // or "1" means off.
  return v && std::string_view(v) == "true";
}

}  // namespace ph::host

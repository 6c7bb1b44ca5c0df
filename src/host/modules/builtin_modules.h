// Commands of the built-in modules that act on page events, windows and the
// application lifecycle. Each function returns a module with its commands;
// the shell registers the modules in their fixed order.
//
// Arguments (the JSON object a page passes to invoke):
//   plugin:event|listen    {event, target, handler}  -> listener id (number)
//   plugin:event|unlisten  {event, eventId}          -> null
//   plugin:event|emit      {event, payload?}         -> null   (every listener)
//   plugin:event|emit_to   {target, event, payload?} -> null   (listeners the target reaches)
//   plugin:window|destroy  {label?}                  -> null   (default: the calling window)
//   plugin:window|start_dragging                     -> null   (the calling window)
//   plugin:window|internal_toggle_maximize           -> null   (the calling window)
//   plugin:window|toggle_maximize {label?}           -> null
//   plugin:window|title           {label?}           -> the window title (string)
//   plugin:window|inner_size      {label?}           -> {"width", "height"} (physical pixels)
//   plugin:window|scale_factor    {label?}           -> number
//   plugin:window|is_maximized    {label?}           -> boolean
//   plugin:window|is_focused      {label?}           -> boolean
//     (window commands with {label?} act on the calling window when the
//     label is absent or null; an unknown label: "window not found")
//   plugin:webview|print          {label?}           -> null   (the print dialog of the web view)
//   plugin:webview|set_webview_zoom {value, label?}  -> null   (value: finite number > 0)
//     (web view commands act on the calling web view, or the web view {label})
//   plugin:app|exit        {code?}                   -> null   (exit request; 0 when absent)
//   plugin:app|version                               -> the product version (string)
//   plugin:app|name                                  -> the product name (string)
//   plugin:app|identifier                            -> the application identifier (string)
//   plugin:app|vantle_version                        -> this runtime's version (string)
//   plugin:app|bundle_type                           -> "deb"|"rpm"|"app"|"msi"|"nsis"|null
//     (the package kind the packaging marker records)
// A target is {"kind": "Any"|"AnyLabel"|"App"|"Window"|"Webview"|"WebviewWindow",
// "label": ...}; for emit_to a plain string stands for AnyLabel with that label.
//
// The handlers run on the main thread (where dispatch calls them).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/authority/module_registry.h"
#include "host/lifecycle/app_lifecycle.h"
#include "host/lifecycle/events.h"
#include "host/window/window_registry.h"

namespace ph::host {

struct BuiltinServices {
  EventHub* events = nullptr;
  AppLifecycle* lifecycle = nullptr;
  WindowRegistry* windows = nullptr;
  std::string productName;
  std::string version;
  std::string identifier;
  std::string runtimeVersion;
  // Reads the executable's packaging marker; empty: the real one
  // (host::packagingMarker). Tests put other markers in.
  std::function<std::string_view()> packagingMarker;
};

// "invalid args `{arg}` for command `{command}`: {problem}"
std::string invalidArgsMessage(std::string_view arg, std::string_view command, std::string_view problem);

// Adds the commands to an existing module object (so the shell may keep its
// own registration order and names).
void addEventCommands(bridge::Module& module, const BuiltinServices& services);
void addWindowCommands(bridge::Module& module, const BuiltinServices& services);
void addAppCommands(bridge::Module& module, const BuiltinServices& services);
void addWebviewCommands(bridge::Module& module, const BuiltinServices& services);

bridge::Module eventModule(const BuiltinServices& services);    // "event"
bridge::Module windowModule(const BuiltinServices& services);   // "window"
bridge::Module webviewModule(const BuiltinServices& services);  // "webview"
bridge::Module appModule(const BuiltinServices& services);      // "app"

}  // namespace ph::host

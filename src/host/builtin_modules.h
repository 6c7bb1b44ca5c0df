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
//   plugin:app|exit        {code?}                   -> null   (exit request; 0 when absent)
//   plugin:app|version                               -> the product version (string)
//   plugin:app|name                                  -> the product name (string)
// A target is {"kind": "Any"|"AnyLabel"|"App"|"Window"|"Webview"|"WebviewWindow",
// "label": ...}; for emit_to a plain string stands for AnyLabel with that label.
//
// The handlers run on the main thread (where dispatch calls them).
#pragma once

#include <string>

#include "bridge/module_registry.h"
#include "host/app_lifecycle.h"
#include "host/events.h"
#include "host/window_registry.h"

namespace ph::host {

struct BuiltinServices {
  EventHub* events = nullptr;
  AppLifecycle* lifecycle = nullptr;
  WindowRegistry* windows = nullptr;
  std::string productName;
  std::string version;
};

// "invalid args `{arg}` for command `{command}`: {problem}"
std::string invalidArgsMessage(std::string_view arg, std::string_view command,
                               std::string_view problem);

// Adds the commands to an existing module object (so the shell may keep its
// own registration order and names).
void addEventCommands(bridge::Module& module, const BuiltinServices& services);
void addWindowCommands(bridge::Module& module, const BuiltinServices& services);
void addAppCommands(bridge::Module& module, const BuiltinServices& services);

bridge::Module eventModule(const BuiltinServices& services);   // "event"
bridge::Module windowModule(const BuiltinServices& services);  // "window"
bridge::Module appModule(const BuiltinServices& services);     // "app"

}  // namespace ph::host

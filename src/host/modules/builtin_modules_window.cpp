// The window module: destroying a window, the drag-region commands and the
// window queries and maximize toggle.
#include "host/modules/builtin_modules.h"
#include "host/modules/builtin_modules_args.h"

namespace ph::host {

namespace args = module_args;
using bridge::CommandInvocation;
using bridge::Json;

namespace {

// The live window labelled `label`; refuses the call ("window not found")
// and returns null when there is none.
platform::Window* liveWindow(const CommandInvocation& call, WindowRegistry& windows, const std::string& label) {
  WindowRecord* record = windows.find(label);
  if (!record || !record->window) {
    args::refuse(call, "window not found");
    return nullptr;
  }
  return record->window.get();
}

// The window a command acts on: {label} when given, else the calling window.
platform::Window* targetWindow(const CommandInvocation& call, WindowRegistry& windows) {
  auto label = args::labelOr(call, call.windowLabel);
  return label ? liveWindow(call, windows, *label) : nullptr;
}

void replyJson(const CommandInvocation& call, const Json& value) {
  call.reply(bridge::BridgeResponse::okJson(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// A command that answers what `query` reads from the target window.
template <typename Query>
bridge::CommandHandler windowQuery(WindowRegistry* windows, Query query) {
  return [windows, query](CommandInvocation&& call) {
    platform::Window* window = targetWindow(call, *windows);
    if (!window) return;
    replyJson(call, query(*window));
  };
}

}  // namespace

void addWindowCommands(bridge::Module& module, const BuiltinServices& services) {
  AppLifecycle* lifecycle = services.lifecycle;
  WindowRegistry* windows = services.windows;

  // Destroys a window without a close request: what a page that took over
  // "vantle://close-requested" calls to let the window go.
  module.command("destroy", [lifecycle, windows](CommandInvocation&& call) {
    auto label = args::labelOr(call, call.windowLabel);
    if (!label || !liveWindow(call, *windows, *label)) return;
    // Answer first: the calling web view may be the one that goes.
    args::okNull(call);
    (void)lifecycle->destroyWindow(*label);
  });

  // What the drag regions of the window module's page script ask for: a
  // window move driven by the pointer button that is down, and the maximize
  // toggle of a double click. Both act on the calling window.
  module.command("start_dragging", [windows](CommandInvocation&& call) {
    platform::Window* window = liveWindow(call, *windows, call.windowLabel);
    if (!window) return;
    window->startDragging();
    args::okNull(call);
  });
  module.command("internal_toggle_maximize", [windows](CommandInvocation&& call) {
    platform::Window* window = liveWindow(call, *windows, call.windowLabel);
    if (!window) return;
    window->toggleMaximize();
    args::okNull(call);
  });

  // The public maximize toggle: the calling window or {label}.
  module.command("toggle_maximize", [windows](CommandInvocation&& call) {
    platform::Window* window = targetWindow(call, *windows);
    if (!window) return;
    window->toggleMaximize();
    args::okNull(call);
  });

  // Queries, each on the calling window or {label}.
  module.command("title", windowQuery(windows, [](const platform::Window& w) { return Json(w.title()); }));
  // Physical pixels, with the member names of the resize event.
  module.command("inner_size", windowQuery(windows, [](const platform::Window& w) {
                   platform::PhysicalSize size = w.innerSize();
                   return Json{{"width", size.width}, {"height", size.height}};
                 }));
  module.command("scale_factor", windowQuery(windows, [](const platform::Window& w) { return Json(w.scaleFactor()); }));
  module.command("is_maximized", windowQuery(windows, [](const platform::Window& w) { return Json(w.isMaximized()); }));
  module.command("is_focused", windowQuery(windows, [](const platform::Window& w) { return Json(w.isFocused()); }));
}

bridge::Module windowModule(const BuiltinServices& services) {
  bridge::Module module("window");
  addWindowCommands(module, services);
  return module;
}

}  // namespace ph::host

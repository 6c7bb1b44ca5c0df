// The window module: destroying a window, the drag-region commands and the
// window queries and maximize toggle.
#include "host/builtin_modules.h"
#include "host/builtin_modules_args.h"

namespace ph::host {

namespace args = module_args;
using bridge::CommandInvocation;
using bridge::Json;

namespace {

// The label of the window a command acts on: the `label` argument when it
// is present and not null, else the calling window. Refuses the call and
// returns nullopt when `label` is not a string.
std::optional<std::string> targetLabel(const CommandInvocation& call) {
  const Json* v = args::member(call, "label");
  if (!v || v->is_null()) return call.windowLabel;
  if (!v->is_string()) {
    args::refuse(call, invalidArgsMessage("label", call.command, "expected a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

// The live window a command acts on; refuses the call and returns null when
// there is none.
platform::Window* targetWindow(const CommandInvocation& call, WindowRegistry& windows) {
  auto label = targetLabel(call);
  if (!label) return nullptr;
  WindowRecord* record = windows.find(*label);
  if (!record || !record->window) {
    args::refuse(call, "window not found");
    return nullptr;
  }
  return record->window.get();
}

void replyJson(const CommandInvocation& call, const Json& value) {
  call.reply(bridge::BridgeResponse::okJson(
      value.dump(-1, ' ', false, Json::error_handler_t::replace)));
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
    auto label = targetLabel(call);
    if (!label) return;
    // Answer first: the calling web view may be the one that goes.
    const WindowRecord* record = windows->find(*label);
    if (!record || !record->window)
      return args::refuse(call, "window not found");
    args::okNull(call);
    (void)lifecycle->destroyWindow(*label);
  });

  // What the drag regions of the window module's page script ask for: a
  // window move driven by the pointer button that is down, and the maximize
  // toggle of a double click. Both act on the calling window.
  auto callingWindow = [windows](const CommandInvocation& call) -> platform::Window* {
    const WindowRecord* record = windows->find(call.windowLabel);
    return record ? record->window.get() : nullptr;
  };
  module.command("start_dragging", [callingWindow](CommandInvocation&& call) {
    platform::Window* window = callingWindow(call);
    if (!window) return args::refuse(call, "window not found");
    window->startDragging();
    args::okNull(call);
  });
  module.command("internal_toggle_maximize", [callingWindow](CommandInvocation&& call) {
    platform::Window* window = callingWindow(call);
    if (!window) return args::refuse(call, "window not found");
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
  module.command("scale_factor",
                 windowQuery(windows, [](const platform::Window& w) { return Json(w.scaleFactor()); }));
  module.command("is_maximized", windowQuery(windows, [](const platform::Window& w) { return Json(w.isMaximized()); }));
  module.command("is_focused", windowQuery(windows, [](const platform::Window& w) { return Json(w.isFocused()); }));
}

bridge::Module windowModule(const BuiltinServices& services) {
  bridge::Module module("window");
  addWindowCommands(module, services);
  return module;
}

}  // namespace ph::host

// The window module's destroy and the app module's exit, version and name.
#include <cstdint>
#include <limits>

#include "host/builtin_modules.h"
#include "host/builtin_modules_args.h"

namespace ph::host {

namespace args = module_args;
using bridge::CommandInvocation;
using bridge::Json;

void addWindowCommands(bridge::Module& module, const BuiltinServices& services) {
  AppLifecycle* lifecycle = services.lifecycle;
  WindowRegistry* windows = services.windows;

  // Destroys a window without a close request: what a page that took over
  // "vantle://close-requested" calls to let the window go.
  module.command("destroy", [lifecycle, windows](CommandInvocation&& call) {
    std::string label = call.windowLabel;
    if (const Json* v = args::member(call, "label"); v && !v->is_null()) {
      if (!v->is_string())
        return args::refuse(call, invalidArgsMessage("label", call.command, "expected a string"));
      label = v->get<std::string>();
    }
    // Answer first: the calling web view may be the one that goes.
    const WindowRecord* record = windows->find(label);
    if (!record || !record->window)
      return args::refuse(call, "window not found");
    args::okNull(call);
    (void)lifecycle->destroyWindow(label);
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
}

void addAppCommands(bridge::Module& module, const BuiltinServices& services) {
  AppLifecycle* lifecycle = services.lifecycle;

  module.command("exit", [lifecycle](CommandInvocation&& call) {
    auto code = args::integer(call, "code", std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), true);
    if (!code.ok) return;
    args::okNull(call);
    lifecycle->requestExit(code.value ? std::optional<int>(static_cast<int>(*code.value))
                                      : std::nullopt);
  });

  std::string version = Json(services.version).dump(-1, ' ', false, Json::error_handler_t::replace);
  module.command("version", [version](CommandInvocation&& call) {
    call.reply(bridge::BridgeResponse::okJson(version));
  });

  std::string name = Json(services.productName).dump(-1, ' ', false, Json::error_handler_t::replace);
  module.command("name", [name](CommandInvocation&& call) {
    call.reply(bridge::BridgeResponse::okJson(name));
  });
}

bridge::Module windowModule(const BuiltinServices& services) {
  bridge::Module module("window");
  addWindowCommands(module, services);
  return module;
}

bridge::Module appModule(const BuiltinServices& services) {
  bridge::Module module("app");
  addAppCommands(module, services);
  return module;
}

}  // namespace ph::host

// The webview module: printing a page and its zoom level.
#include <cmath>

#include "host/modules/builtin_modules.h"
#include "host/modules/builtin_modules_args.h"

namespace ph::host {

namespace args = module_args;
using bridge::CommandInvocation;
using bridge::Json;

namespace {

// The web view a command acts on: the `label` argument when present and not
// null, else the calling web view. Refuses the call and returns null when
// there is none.
platform::WebView* targetWebView(const CommandInvocation& call, const WindowRegistry& windows) {
  auto label = args::labelOr(call, call.webviewLabel);
  if (!label) return nullptr;
  platform::WebView* view = windows.findWebView(*label);
  if (!view) args::refuse(call, "webview not found");
  return view;
}

}  // namespace

void addWebviewCommands(bridge::Module& module, const BuiltinServices& services) {
  WindowRegistry* windows = services.windows;

  // What the page's print function calls. The answer goes first: the
  // platform's print dialog may run its own loop until the user closes it.
  module.command("print", [windows](CommandInvocation&& call) {
    platform::WebView* view = targetWebView(call, *windows);
    if (!view) return;
    args::okNull(call);
    view->print();
  });

  // {value}: the zoom level, a finite number above 0 (1 is the natural size).
  module.command("set_webview_zoom", [windows](CommandInvocation&& call) {
    const Json* v = args::member(call, "value");
    if (!v || v->is_null())
      return args::refuse(call, invalidArgsMessage("value", call.command, "missing required key value"));
    if (!v->is_number()) return args::refuse(call, invalidArgsMessage("value", call.command, "expected a number"));
    double level = v->get<double>();
    if (!std::isfinite(level) || level <= 0)
      return args::refuse(call, invalidArgsMessage("value", call.command, "expected a finite number above 0"));
    platform::WebView* view = targetWebView(call, *windows);
    if (!view) return;
    view->setZoom(level);
    args::okNull(call);
  });
}

bridge::Module webviewModule(const BuiltinServices& services) {
  bridge::Module module("webview");
  addWebviewCommands(module, services);
  return module;
}

}  // namespace ph::host

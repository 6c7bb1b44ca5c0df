/*
 * Builds key bindings and a history-step handler that act on a web view, which both look up
 * through the `view` callback at each use, doing nothing when it returns null.
 */
#include "host/navigation/navigation_keys.h"

#include <string>
#include <utility>

namespace ph::host {

std::vector<platform::KeyBinding> navigationKeys(std::function<platform::WebView*()> view) {
  // A key acts on the window's web view of the moment, if it has one.
  auto on = [view = std::move(view)](void (*act)(platform::WebView&)) {
    // Copies `view` instead of moving it, because `on` runs once per binding and each binding
    // needs a callback of its own.
    return [view, act] {
      if (platform::WebView* v = view()) act(*v);
    };
  };
  auto back = [](platform::WebView& v) { v.goInHistory(platform::HistoryStep::Back); };
  auto forward = [](platform::WebView& v) { v.goInHistory(platform::HistoryStep::Forward); };
  auto reload = [](platform::WebView& v) { v.reload(); };
  auto reloadAll = [](platform::WebView& v) { v.reloadBypassingCache(); };
  return {
      {"<Alt>Left", on(back)},      {"<Alt>Right", on(forward)},    {"F5", on(reload)},
      {"<Shift>F5", on(reloadAll)}, {"<Control>F5", on(reloadAll)},
  };
}

std::function<void(platform::HistoryStep)> historyButtons(std::function<platform::WebView*()> view) {
  return [view = std::move(view)](platform::HistoryStep step) {
    if (platform::WebView* v = view()) v->goInHistory(step);
  };
}

}  // namespace ph::host

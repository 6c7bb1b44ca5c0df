/*
 * Keeps the list of open windows and answers lookups by window label or web view label with a
 * linear search in the order they were added. A caller checks the labels, adds a record, and then
 * sets the window or web view label on it, possibly later. Each record owns its native window, so
 * removing the record destroys the window.
 */
#include "host/window/window_registry.h"

#include <algorithm>

#include "host/lifecycle/events.h"

namespace ph::host {

// Labels follow the same character rule as event names.
bool isValidWindowLabel(std::string_view label) { return isValidEventName(label); }

Result<void> WindowRegistry::checkNewWindowLabel(std::string_view label) const {
  // The character rule is tested first, so a malformed label reports that rather than a duplicate.
  if (!isValidWindowLabel(label)) return fail(std::string(kInvalidWindowLabel));
  if (find(label)) return fail("a window with label `" + std::string(label) + "` already exists");
  return {};
}

Result<void> WindowRegistry::checkNewWebViewLabel(std::string_view label) const {
  for (const auto& r : records_)
    if (r->webviewLabel == label) return fail("a webview with label `" + std::string(label) + "` already exists");
  return {};
}

WindowRecord& WindowRegistry::add(std::string label, std::unique_ptr<platform::Window> window) {
  auto record = std::make_unique<WindowRecord>();
  record->label = std::move(label);
  // Ids count up from 0 and aren't reused after a removal.
  record->id = nextId_++;
  record->window = std::move(window);
  records_.push_back(std::move(record));
  // The vector holds pointers to the records, so this reference stays valid when later additions
  // make it grow, until the record is removed.
  return *records_.back();
}

void WindowRegistry::attach(std::string_view label, std::unique_ptr<platform::Window> window) {
  // If the label is no longer registered, the window passed in is destroyed when this returns.
  if (WindowRecord* r = find(label)) r->window = std::move(window);
}

void WindowRegistry::setWebViewLabel(std::string_view label, std::string webviewLabel) {
  if (WindowRecord* r = find(label)) r->webviewLabel = std::move(webviewLabel);
}

WindowRecord* WindowRegistry::find(std::string_view label) {
  for (auto& r : records_)
    if (r->label == label) return r.get();
  return nullptr;
}

const WindowRecord* WindowRegistry::find(std::string_view label) const {
  for (const auto& r : records_)
    if (r->label == label) return r.get();
  return nullptr;
}

platform::WebView* WindowRegistry::findWebView(std::string_view webviewLabel) const {
  for (const auto& r : records_) {
    if (r->webviewLabel != webviewLabel || !r->window) continue;
    platform::WebView* view = r->window->webView();
    // The record's label alone isn't enough: the window must still have a view, and that view must
    // carry the same label.
    if (view && view->label() == webviewLabel) return view;
  }
  return nullptr;
}

std::string WindowRegistry::windowOfWebView(std::string_view webviewLabel) const {
  for (const auto& r : records_)
    if (r->webviewLabel == webviewLabel) return r->label;
  return {};
}

bool WindowRegistry::remove(std::string_view label) {
  auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r->label == label; });
  if (it == records_.end()) return false;
  // Take the record out before its window goes, so that callbacks raised
  // while the native window is torn down no longer find it.
  std::unique_ptr<WindowRecord> record = std::move(*it);
  records_.erase(it);
  // Destroys the window while the list is already consistent again, so callbacks may search the
  // registry during the teardown.
  record.reset();
  return true;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> out;
  for (const auto& r : records_) out.push_back(r->label);
  return out;
}

bool WindowRegistry::hasPrimary() const {
  // False for an empty registry too, and when only windows opened by pages remain.
  for (const auto& r : records_)
    if (!r->secondary) return true;
  return false;
}

}  // namespace ph::host

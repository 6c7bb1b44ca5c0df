// Page events: event targets, the event-name rule, the native record of the
// listeners each web view's page registered, and delivery of an event to the
// pages that listen for it (by evaluating, in each web view concerned, the
// delivery script of bridge/page_scripts.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/platform.h"

namespace ph::host {

// Messages of the event-name rule.
inline constexpr std::string_view kInvalidEventNameArgument =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
std::string invalidEventNameMessage(std::string_view name);  // native emit

// Page-event names.
namespace event_names {
inline constexpr std::string_view kResize = "vantle://resize";
inline constexpr std::string_view kMove = "vantle://move";
inline constexpr std::string_view kCloseRequested = "vantle://close-requested";
inline constexpr std::string_view kDestroyed = "vantle://destroyed";
inline constexpr std::string_view kFocus = "vantle://focus";
inline constexpr std::string_view kBlur = "vantle://blur";
inline constexpr std::string_view kScaleChange = "vantle://scale-change";
inline constexpr std::string_view kThemeChanged = "vantle://theme-changed";
inline constexpr std::string_view kDragEnter = "vantle://drag-enter";
inline constexpr std::string_view kDragOver = "vantle://drag-over";
inline constexpr std::string_view kDragDrop = "vantle://drag-drop";
inline constexpr std::string_view kDragLeave = "vantle://drag-leave";
inline constexpr std::string_view kWindowCreated = "vantle://window-created";
inline constexpr std::string_view kWebviewCreated = "vantle://webview-created";
}  // namespace event_names

// Event names are made only of alphanumeric characters (letters and digits
// of any script, as UTF-8) and "-", "/", ":", "_", so they can be written
// into script text inside single quotes. Invalid UTF-8 breaks the rule.
bool isValidEventName(std::string_view name);
// The rule for a name given as a command argument by a page.
Result<void> checkEventNameArgument(std::string_view name);

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // AnyLabel, Window, Webview, WebviewWindow

  static EventTarget any() { return {Kind::Any, {}}; }
  static EventTarget anyLabel(std::string l) { return {Kind::AnyLabel, std::move(l)}; }
  static EventTarget app() { return {Kind::App, {}}; }
  static EventTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
  static EventTarget webview(std::string l) { return {Kind::Webview, std::move(l)}; }
  static EventTarget webviewWindow(std::string l) { return {Kind::WebviewWindow, std::move(l)}; }

  bool operator==(const EventTarget&) const = default;
};

// JSON form, as pages write it: {"kind":"Any"}, {"kind":"Window","label":"main"} ...
nlohmann::json targetToJson(const EventTarget& target);
Result<EventTarget> targetFromJson(const nlohmann::json& value);

// Whether a listener registered with `listener` hears an event sent to
// `destination`. Any reaches every listener; AnyLabel every listener whose
// target carries the label; App the App listeners; Window(l) the Window(l)
// and WebviewWindow(l) listeners; Webview(l) the Webview(l) and
// WebviewWindow(l) listeners; WebviewWindow(l) all three kinds labelled l.
bool targetReaches(const EventTarget& destination, const EventTarget& listener);

struct ListenerRecord {
  std::string event;
  uint64_t id = 0;
  EventTarget target;
};

// Serialises a payload; fails when a string in it is not valid UTF-8.
Result<std::string> serializePayload(const nlohmann::json& payload);

class EventHub {
 public:
  // Finds a live web view by label; null when it has gone.
  using WebViewLookup = std::function<platform::WebView*(const std::string& label)>;
  explicit EventHub(WebViewLookup lookup) : lookup_(std::move(lookup)) {}

  // Records a listener for `webview` and registers it in that web view's
  // page; returns the new listener id (unique per web view). The name must
  // already have passed the rule.
  uint64_t listen(const std::string& webview, std::string event, EventTarget target, uint32_t handlerId);
  // Forgets a listener and removes it from the page; false when unknown.
  bool unlisten(const std::string& webview, std::string_view event, uint64_t listenerId);
  // Forgets every listener of a web view (it was destroyed).
  void forgetWebView(const std::string& webview);

  // Sends the event to the listeners whose target is the window: Window or
  // WebviewWindow targets with the window's label.
  Result<void> emitToWindow(std::string_view window, std::string_view event, const nlohmann::json& payload);
  // Sends the event to every listener of the name.
  Result<void> emitToAll(std::string_view event, const nlohmann::json& payload);
  // Sends the event to the listeners that `destination` reaches.
  Result<void> emitTo(const EventTarget& destination, std::string_view event, const nlohmann::json& payload);

  // Whether any web view holds a listener for the event whose target is a
  // Window or WebviewWindow target with the window's label.
  bool hasPageListener(std::string_view window, std::string_view event) const;

  const std::vector<ListenerRecord>* listeners(const std::string& webview) const;

 private:
  struct PerWebView {
    uint64_t nextId = 0;
    std::vector<ListenerRecord> records;
  };
  Result<void> emitMatching(std::string_view event, const nlohmann::json& payload,
                            const std::function<bool(const EventTarget&)>& matches);

  WebViewLookup lookup_;
  std::map<std::string, PerWebView, std::less<>> webviews_;
};

}  // namespace ph::host

/*
 * Keeps, for each web view, the list of event listeners its page registered, and delivers events
 * to them by evaluating scripts in that web view. A listener and an emitted event each carry a
 * target, and targetReaches decides whether the two meet. The emit calls share emitMatching, which
 * checks the name, serialises the payload once and then sends each web view one script naming its
 * matching listener ids. The rest checks event names and converts targets to and from JSON.
 */
#include "host/lifecycle/events.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "bridge/scripts/page_scripts.h"
#include "web/ascii.h"

namespace ph::host {

std::string invalidEventNameMessage(std::string_view name) {
  return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name);
}

namespace {

// Beyond ASCII, letters are what Unicode calls Alphabetic, and the three number categories count
// as digits: "é" and "²" pass, an emoji does not.
bool isAlphanumeric(UChar32 c) {
  if (c < 0x80) return web::isAsciiAlnum(static_cast<char32_t>(c));
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

// Checks code points rather than bytes, so a multi-byte letter counts as one character. An empty
// name passes, since the loop has nothing to reject.
bool isValidEventName(std::string_view name) {
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  int32_t length = static_cast<int32_t>(name.size());
  // U8_NEXT works with 32-bit offsets; a name whose size does not survive the conversion is
  // refused before any byte is read.
  if (static_cast<std::size_t>(length) != name.size()) return false;
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;  // not UTF-8
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!isAlphanumeric(c)) return false;
  }
  return true;
}

// Answers with a fixed text, whereas emitMatching repeats the offending name in its message.
Result<void> checkEventNameArgument(std::string_view name) {
  if (!isValidEventName(name)) return fail(std::string(kInvalidEventNameArgument));
  return {};
}

namespace {

struct KindName {
  EventTarget::Kind kind;
  std::string_view name;
  bool labelled;
};
// Used in both directions, so a kind written by targetToJson is read back by targetFromJson. The
// flag says whether the JSON form carries a label.
constexpr KindName kKindNames[] = {
    {EventTarget::Kind::Any, "Any", false},        {EventTarget::Kind::AnyLabel, "AnyLabel", true},
    {EventTarget::Kind::App, "App", false},        {EventTarget::Kind::Window, "Window", true},
    {EventTarget::Kind::Webview, "Webview", true}, {EventTarget::Kind::WebviewWindow, "WebviewWindow", true},
};

const KindName& kindName(EventTarget::Kind kind) {
  for (const auto& k : kKindNames)
    if (k.kind == kind) return k;
  return kKindNames[0];
}

}  // namespace

nlohmann::json targetToJson(const EventTarget& target) {
  const KindName& k = kindName(target.kind);
  nlohmann::json out = nlohmann::json::object();
  out["kind"] = std::string(k.name);
  if (k.labelled) out["label"] = target.label;
  return out;
}

// Other members are ignored: {"kind":"App","label":"x"} gives an App target with an empty label,
// while {"kind":"Window"} fails for want of one.
Result<EventTarget> targetFromJson(const nlohmann::json& value) {
  if (!value.is_object()) return fail("invalid event target: expected an object");
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return fail("invalid event target: missing string member `kind`");
  const std::string& name = kind->get_ref<const std::string&>();
  for (const auto& k : kKindNames) {
    if (k.name != name) continue;
    EventTarget target{k.kind, {}};
    if (k.labelled) {
      auto label = value.find("label");
      if (label == value.end() || !label->is_string())
        return fail("invalid event target: `" + name + "` needs a string member `label`");
      target.label = label->get<std::string>();
    }
    return target;
  }
  return fail("invalid event target: unknown kind `" + name + "`");
}

// The relation is not symmetric. An event sent to Window "main" reaches listeners of kind Window
// or WebviewWindow labelled "main", but not one registered as AnyLabel "main" or as Any. A
// listener of kind Any is reached by destination Any alone.
bool targetReaches(const EventTarget& destination, const EventTarget& listener) {
  using K = EventTarget::Kind;
  switch (destination.kind) {
    case K::Any:
      return true;
    case K::AnyLabel:
      return listener.kind != K::Any && listener.kind != K::App && listener.label == destination.label;
    case K::App:
      return listener.kind == K::App;
    case K::Window:
      return (listener.kind == K::Window || listener.kind == K::WebviewWindow) && listener.label == destination.label;
    case K::Webview:
      return (listener.kind == K::Webview || listener.kind == K::WebviewWindow) && listener.label == destination.label;
    case K::WebviewWindow:
      return (listener.kind == K::Window || listener.kind == K::Webview || listener.kind == K::WebviewWindow) &&
             listener.label == destination.label;
  }
  return false;
}

Result<std::string> serializePayload(const nlohmann::json& payload) {
  try {
    // dump() throws on strings that are not valid UTF-8; turning that into a failure lets callers
    // drop one event instead of unwinding.
    return payload.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("event payload cannot be serialised: ") + e.what());
  }
}

// Ids count up separately in each web view, so an id means something only together with its web
// view. The record is kept even when the lookup finds no live view to run the script in.
uint64_t EventHub::listen(const std::string& webview, std::string event, EventTarget target, uint32_t handlerId) {
  PerWebView& per = webviews_[webview];
  uint64_t id = per.nextId++;
  // A label with invalid UTF-8 gets replacement characters here instead of making dump() throw.
  std::string targetJson = targetToJson(target).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Must be built before the next statement, which moves `event` and `target` into the record.
  std::string script = bridge::listenerRegistrationScript(event, id, targetJson, handlerId);
  per.records.push_back(ListenerRecord{std::move(event), id, std::move(target)});
  if (platform::WebView* view = lookup_(webview)) view->evaluateScript(script);
  return id;
}

// Both the id and the event name must match; a right id under another name removes nothing and
// returns false.
bool EventHub::unlisten(const std::string& webview, std::string_view event, uint64_t listenerId) {
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return false;
  auto& records = it->second.records;
  auto rec = std::find_if(records.begin(), records.end(),
                          [&](const ListenerRecord& r) { return r.id == listenerId && r.event == event; });
  if (rec == records.end()) return false;
  records.erase(rec);
  if (platform::WebView* view = lookup_(webview))
    view->evaluateScript(bridge::listenerUnregistrationScript(event, listenerId));
  return true;
}

// The id counter goes with the records, so the web view's next listener is numbered from the start
// again.
void EventHub::forgetWebView(const std::string& webview) { webviews_.erase(webview); }

// A bad name or payload fails before any page has seen the event. Success does not mean that
// somebody listened: with no match, nothing is sent and the result is still success.
Result<void> EventHub::emitMatching(std::string_view event, const nlohmann::json& payload,
                                    const std::function<bool(const EventTarget&)>& matches) {
  if (!isValidEventName(event)) return fail(invalidEventNameMessage(event));
  Result<std::string> json = serializePayload(payload);
  if (!json) return json.error();

  // Work out every delivery first: evaluating a script must not disturb the
  // iteration even if it re-enters the hub.
  std::vector<std::pair<std::string, std::vector<uint64_t>>> deliveries;
  for (const auto& [label, per] : webviews_) {
    std::vector<uint64_t> ids;
    for (const ListenerRecord& r : per.records)
      if (r.event == event && matches(r.target)) ids.push_back(r.id);
    // Ids stay in registration order: if listeners 3 and 5 of one web view match, it gets a single
    // script for 3, 5.
    if (!ids.empty()) deliveries.emplace_back(label, std::move(ids));
  }
  for (const auto& [label, ids] : deliveries) {
    // Looked up only now, because a script run for an earlier web view may have closed this one.
    platform::WebView* view = lookup_(label);
    if (!view) continue;  // gone: it simply receives nothing
    view->evaluateScript(bridge::eventDeliveryScript(event, *json, ids));
  }
  return {};
}

Result<void> EventHub::emitToWindow(std::string_view window, std::string_view event, const nlohmann::json& payload) {
  EventTarget destination = EventTarget::window(std::string(window));
  return emitMatching(event, payload, [&](const EventTarget& t) { return targetReaches(destination, t); });
}

Result<void> EventHub::emitToAll(std::string_view event, const nlohmann::json& payload) {
  // Skips the target test altogether, which gives the same listeners as emitTo with destination
  // Any.
  return emitMatching(event, payload, [](const EventTarget&) { return true; });
}

Result<void> EventHub::emitTo(const EventTarget& destination, std::string_view event, const nlohmann::json& payload) {
  return emitMatching(event, payload, [&](const EventTarget& t) { return targetReaches(destination, t); });
}

// Applies the same test as emitToWindow, over all web views, so it answers whether an emit to this
// window would find a listener. AppLifecycle::requestClose relies on that to hold back a close
// before it emits the request.
bool EventHub::hasPageListener(std::string_view window, std::string_view event) const {
  EventTarget destination = EventTarget::window(std::string(window));
  for (const auto& [label, per] : webviews_)
    for (const ListenerRecord& r : per.records)
      if (r.event == event && targetReaches(destination, r.target)) return true;
  return false;
}

const std::vector<ListenerRecord>* EventHub::listeners(const std::string& webview) const {
  auto it = webviews_.find(webview);
  // Null means no entry: the web view never listened or was forgotten. After unlisten removes the
  // last listener the entry remains, and the result is an empty list.
  return it == webviews_.end() ? nullptr : &it->second.records;
}

}  // namespace ph::host

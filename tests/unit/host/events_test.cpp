/*
 * Tests how events are named, addressed, serialised and delivered to pages. The first tests take
 * the rules one at a time: valid names, the JSON form of targets, which destination reaches which
 * listener, and payloads that cannot be written as JSON. The hub tests then join them: `listen`
 * records a listener and registers it in the page, and an emit checks the name, serialises the
 * payload and runs one script per web view, listing the ids that matched. The hub finds web views
 * by label through a callback, so its records can exist before a view does and remain after it is
 * gone.
 */
#include "host/lifecycle/events.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/scripts/page_scripts.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using nlohmann::json;
using T = EventTarget;

TEST(EventNames, Rule) {
  // Letters and digits outside ASCII are accepted, and so is an empty name, so code that uses a
  // name cannot count on it having any characters.
  for (const char* ok :
       {"vantle://resize", "a-b_c:d/e", "ABCxyz019", "", "统一入口", "é1", "vantle://close-requested", "٣"})
    EXPECT_TRUE(isValidEventName(ok)) << ok;
  // Besides quotes, spaces and other punctuation, this refuses the line separator U+2028 and bytes
  // that are not valid UTF-8: a lone \xff, a two-byte character cut off after \xc3, and an encoded
  // surrogate.
  for (const char* bad : {"a b", "a.b", "a'b", "a\"b", "a\\b", "a\nb", "a\xe2\x80\xa8z", "tab\t", "\xff", "a\xc3",
                          "semi;", "<x>", "a+b", "\xed\xa0\x80" /* surrogate */})
    EXPECT_FALSE(isValidEventName(bad)) << bad;
  // The length is given explicitly because a plain C string would end at the zero byte and be read
  // as "a", which is a valid name.
  EXPECT_FALSE(isValidEventName(std::string_view("a\0b", 3)));
}

// There are two wordings for the same rule. The argument check, used for commands sent by a page,
// does not repeat the name; the other message ends with the refused name.
TEST(EventNames, Messages) {
  auto arg = checkEventNameArgument("a b");
  ASSERT_FALSE(arg);
  EXPECT_EQ(arg.error().message, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  EXPECT_TRUE(checkEventNameArgument("ok:name"));
  EXPECT_EQ(invalidEventNameMessage("a b"), "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
}

TEST(EventTargets, JsonRoundTrip) {
  for (const T& t :
       {T::any(), T::anyLabel("x"), T::app(), T::window("main"), T::webview("w"), T::webviewWindow("main")}) {
    auto back = targetFromJson(targetToJson(t));
    ASSERT_TRUE(back) << targetToJson(t).dump();
    EXPECT_EQ(*back, t);
  }
  // A round trip alone would still pass if both directions shared the same wrong spelling, so the
  // exact JSON is pinned too. `Any` has no label key at all.
  EXPECT_EQ(targetToJson(T::window("main")), json::parse(R"({"kind":"Window","label":"main"})"));
  EXPECT_EQ(targetToJson(T::any()), json::parse(R"({"kind":"Any"})"));
  // The target must be an object with a known `kind` given as a string. `Window` and `Webview`
  // also need a label, and the label must be a string.
  for (const char* bad : {R"(null)", R"("Any")", R"({})", R"({"kind":1})", R"({"kind":"Tray"})", R"({"kind":"Window"})",
                          R"({"kind":"Webview","label":5})"})
    EXPECT_FALSE(targetFromJson(json::parse(bad))) << bad;
}

TEST(EventTargets, Reach) {
  // The order matters: position i here is column i of `reached` below. Adding a listener means
  // adding a value to each row, because the loop reads `reached[i]` without checking its length.
  const T listeners[] = {T::any(),          T::app(),           T::anyLabel("main"),
                         T::window("main"), T::webview("main"), T::webviewWindow("main"),
                         T::window("other")};
  // Which of the listeners above each destination reaches.
  const struct {
    // Reach depends on direction. The destination `Any` reaches every listener, but a listener on
    // `Any` is reached by no other destination in the table. `Window` main, for example, reaches
    // columns 3 and 5: the window listener and the webview-window listener with that label.
    T destination;
    std::vector<bool> reached;
  } cases[] = {
      {T::any(), {true, true, true, true, true, true, true}},
      {T::app(), {false, true, false, false, false, false, false}},
      {T::anyLabel("main"), {false, false, true, true, true, true, false}},
      {T::window("main"), {false, false, false, true, false, true, false}},
      {T::webview("main"), {false, false, false, false, true, true, false}},
      {T::webviewWindow("main"), {false, false, false, true, true, true, false}},
      {T::window("nobody"), {false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases)
    for (std::size_t i = 0; i < std::size(listeners); ++i)
      EXPECT_EQ(targetReaches(c.destination, listeners[i]), c.reached[i])
          << targetToJson(c.destination).dump() << " -> " << targetToJson(listeners[i]).dump();
}

// A byte such as \xff in a path makes the result empty instead of throwing, so the caller can drop
// that one event.
TEST(EventPayload, InvalidUtf8CannotBeSerialised) {
  EXPECT_EQ(*serializePayload(json{{"a", 1}}), R"({"a":1})");
  EXPECT_EQ(*serializePayload(nullptr), "null");
  EXPECT_FALSE(serializePayload(json{{"paths", {"/ok", std::string("/bad\xff")}}}));
}

// A hub over web views made by the fake platform.
struct HubFixture : ::testing::Test {
  test::FakePlatform platform;
  // Owns the web views. Erasing an entry makes the lookup below return null, which is how a test
  // imitates a view that has gone away.
  std::map<std::string, std::unique_ptr<test::FakeWebView>> views;
  EventHub hub{[this](const std::string& label) -> platform::WebView* {
    auto it = views.find(label);
    return it == views.end() ? nullptr : it->second.get();
  }};

  // Creates the web view on first use and returns the same one afterwards. A label that was never
  // passed here stays unknown to the hub's lookup.
  test::FakeWebView& view(const std::string& label) {
    auto& slot = views[label];
    if (!slot) {
      platform::WebViewOptions options;
      options.label = label;
      slot = std::make_unique<test::FakeWebView>(platform, options);
    }
    return *slot;
  }
  static std::string delivery(std::string_view event, std::string_view json, std::vector<uint64_t> ids) {
    return bridge::eventDeliveryScript(event, json, ids);
  }
};

TEST_F(HubFixture, ListenRegistersInThePage) {
  auto& a = view("a");
  uint64_t first = hub.listen("a", "ev", T::window("main"), 77);
  uint64_t second = hub.listen("a", "ev", T::any(), 78);
  // No view "b" was made, so this listener is recorded but no script runs; that is why "a" ends up
  // with exactly two scripts.
  uint64_t other = hub.listen("b", "ev", T::any(), 79);
  EXPECT_NE(first, second);
  EXPECT_EQ(other, first);  // ids are per web view
  ASSERT_EQ(a.scripts.size(), 2u);
  EXPECT_EQ(a.scripts[0], bridge::listenerRegistrationScript("ev", first, R"({"kind":"Window","label":"main"})", 77));
  EXPECT_EQ(a.scripts[1], bridge::listenerRegistrationScript("ev", second, R"({"kind":"Any"})", 78));
  ASSERT_NE(hub.listeners("a"), nullptr);
  EXPECT_EQ(hub.listeners("a")->size(), 2u);
  EXPECT_EQ(hub.listeners("b")->size(), 1u);  // web view "b" is not alive: recorded all the same
}

TEST_F(HubFixture, RoutingToWindowWebViewWindowAndAny) {
  auto& a = view("a");
  auto& b = view("b");
  // Ids are counted per web view from 0, so "a" gets 0 to 5 in the order written and `bWin` is 0
  // again. The same number in two pages means two different listeners.
  uint64_t win = hub.listen("a", "e", T::window("main"), 1);
  uint64_t wvw = hub.listen("a", "e", T::webviewWindow("main"), 2);
  uint64_t any = hub.listen("a", "e", T::any(), 3);
  uint64_t otherWin = hub.listen("a", "e", T::window("other"), 4);
  uint64_t wv = hub.listen("a", "e", T::webview("main"), 5);
  // Same target but another event. Its id, 5, must not appear in any delivery below.
  hub.listen("a", "other-event", T::window("main"), 6);
  uint64_t bWin = hub.listen("b", "e", T::window("main"), 7);
  a.scripts.clear();
  b.scripts.clear();

  // Window events reach only Window/WebviewWindow listeners of that label.
  ASSERT_TRUE(hub.emitToWindow("main", "e", json{{"width", 3}}));
  // One script carries all the matching ids, here 0 and 1, so the payload is sent once per page
  // and not once per listener.
  EXPECT_EQ(a.scripts, std::vector<std::string>{delivery("e", R"({"width":3})", {win, wvw})});
  EXPECT_EQ(b.scripts, std::vector<std::string>{delivery("e", R"({"width":3})", {bWin})});

  a.scripts.clear();
  b.scripts.clear();
  ASSERT_TRUE(hub.emitToAll("e", nullptr));
  ASSERT_EQ(a.scripts.size(), 1u);
  EXPECT_EQ(a.scripts[0], delivery("e", "null", {win, wvw, any, otherWin, wv}));
  EXPECT_EQ(b.scripts, std::vector<std::string>{delivery("e", "null", {bWin})});

  a.scripts.clear();
  b.scripts.clear();
  ASSERT_TRUE(hub.emitTo(T::webview("main"), "e", "x"));
  // The destination `Webview` main matches the webview-window listener and the webview listener,
  // ids 1 and 4. "b" has only a window listener and gets nothing.
  EXPECT_EQ(a.scripts, std::vector<std::string>{delivery("e", R"("x")", {wvw, wv})});
  EXPECT_TRUE(b.scripts.empty());

  // Nothing is sent to a web view without matching listeners.
  a.scripts.clear();
  ASSERT_TRUE(hub.emitToWindow("nobody", "e", nullptr));
  ASSERT_TRUE(hub.emitToAll("unheard", nullptr));
  EXPECT_TRUE(a.scripts.empty());
  EXPECT_TRUE(b.scripts.empty());
}

// Looks inside the script text, where the other tests compare it with the output of the same
// builder and would miss a mistake made there. The payload's keys come out in alphabetical order,
// so height is first although width was given first.
TEST_F(HubFixture, DeliveryScriptCallsThePageFunction) {
  auto& a = view("a");
  uint64_t id = hub.listen("a", "vantle://resize", T::window("main"), 9);
  a.scripts.clear();
  ASSERT_TRUE(hub.emitToWindow("main", "vantle://resize", json{{"width", 10}, {"height", 20}}));
  ASSERT_EQ(a.scripts.size(), 1u);
  const std::string& s = a.scripts[0];
  EXPECT_NE(s.find("__internal_unstable_listeners_function_id__"), std::string::npos) << s;
  EXPECT_NE(s.find("'vantle://resize'"), std::string::npos) << s;
  EXPECT_NE(s.find(R"({"height":20,"width":10})"), std::string::npos) << s;
  EXPECT_NE(s.find("[" + std::to_string(id) + "]"), std::string::npos) << s;
}

TEST_F(HubFixture, InvalidUtf8PayloadCancelsOnlyThatEvent) {
  auto& a = view("a");
  hub.listen("a", "vantle://drag-drop", T::window("main"), 1);
  a.scripts.clear();
  // The bytes \xfe and \xff cannot occur in UTF-8. The emit fails before any script runs, and the
  // valid emit that follows shows that the hub and its listener still work.
  auto bad = hub.emitToWindow("main", "vantle://drag-drop", json{{"paths", {std::string("/tmp/\xfe\xff")}}});
  EXPECT_FALSE(bad);
  EXPECT_TRUE(a.scripts.empty());
  EXPECT_TRUE(hub.emitToWindow("main", "vantle://drag-drop", json{{"paths", {"/tmp/ok"}}}));
  EXPECT_EQ(a.scripts.size(), 1u);
}

TEST_F(HubFixture, NativeEmitRefusesBadNames) {
  view("a");
  // An `Any` listener is in place so that the failures below come from the name and not from a
  // lack of listeners.
  hub.listen("a", "e", T::any(), 1);
  for (auto result : {hub.emitToAll("a b", nullptr), hub.emitToWindow("main", "x'y", nullptr),
                      hub.emitTo(T::any(), "a.b", nullptr)}) {
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("only alphanumeric, '-', '/', ':', '_' permitted for "
                                          "event names: "),
              std::string::npos);
  }
  EXPECT_EQ(hub.emitToAll("a b", nullptr).error().message,
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
}

TEST_F(HubFixture, HasPageListener) {
  view("a");
  EXPECT_FALSE(hub.hasPageListener("main", "vantle://close-requested"));
  hub.listen("a", "vantle://close-requested", T::any(), 1);
  hub.listen("a", "vantle://close-requested", T::window("other"), 2);
  hub.listen("a", "vantle://close-requested", T::webview("main"), 3);
  // Three listeners exist for the event, yet none counts: `Any`, a different window, and a
  // `Webview` target with the right label. Only `Window` and `WebviewWindow` listeners for that
  // label are reached by window events.
  EXPECT_FALSE(hub.hasPageListener("main", "vantle://close-requested"));
  uint64_t id = hub.listen("a", "vantle://close-requested", T::webviewWindow("main"), 4);
  EXPECT_TRUE(hub.hasPageListener("main", "vantle://close-requested"));
  EXPECT_FALSE(hub.hasPageListener("main", "vantle://destroyed"));
  // Removing the one listener that counted turns the answer back to false, so it follows the
  // current records and is not remembered.
  ASSERT_TRUE(hub.unlisten("a", "vantle://close-requested", id));
  EXPECT_FALSE(hub.hasPageListener("main", "vantle://close-requested"));
}

TEST_F(HubFixture, UnlistenAndForget) {
  auto& a = view("a");
  uint64_t id = hub.listen("a", "e", T::any(), 1);
  a.scripts.clear();
  // Web view, event and id must all match. A failed removal runs no script, so the page keeps its
  // handler too.
  EXPECT_FALSE(hub.unlisten("a", "other", id));  // wrong event
  EXPECT_FALSE(hub.unlisten("zzz", "e", id));    // unknown web view
  EXPECT_TRUE(a.scripts.empty());
  EXPECT_TRUE(hub.unlisten("a", "e", id));
  EXPECT_EQ(a.scripts, std::vector<std::string>{bridge::listenerUnregistrationScript("e", id)});
  EXPECT_FALSE(hub.unlisten("a", "e", id));  // already gone

  a.scripts.clear();
  ASSERT_TRUE(hub.emitToAll("e", nullptr));
  EXPECT_TRUE(a.scripts.empty());

  hub.listen("a", "e", T::any(), 2);
  // The view itself stays alive here, so the silence after the next emit shows that the records
  // are gone and not merely that the page cannot be found.
  hub.forgetWebView("a");
  EXPECT_EQ(hub.listeners("a"), nullptr);
  a.scripts.clear();
  ASSERT_TRUE(hub.emitToAll("e", nullptr));
  EXPECT_TRUE(a.scripts.empty());
}

TEST_F(HubFixture, GoneWebViewReceivesNothing) {
  view("a");
  hub.listen("a", "e", T::any(), 1);
  // Only the view is removed and the hub still holds its listener. The lookup returns null during
  // the emit, which must skip that view and still report success.
  views.erase("a");
  EXPECT_TRUE(hub.emitToAll("e", nullptr));  // no crash, nothing to deliver to
}

}  // namespace
}  // namespace ph::host

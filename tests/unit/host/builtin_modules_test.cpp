/*
 * Sends commands to the event, window, webview and app modules the way a page would and checks
 * both the reply and the effect on a fake platform. A test opens fake windows, builds an
 * invocation naming the calling web view, runs the handler the module finds for the command, then
 * reads the reply as text. The modules share one registry, hub and lifecycle object, so a window
 * destroyed through one command is missing for the next, and listeners recorded by one call
 * receive the events of a later one. Refusals are compared word for word, and most refusal tests
 * also check that nothing changed on the fakes.
 */
#include "host/modules/builtin_modules.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/scripts/page_scripts.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using bridge::Json;
namespace ev = event_names;

// Records each requested exit code in order, so a test can tell no request (empty) from a request
// with code 0. Nothing here really stops a loop.
struct Loop : LoopControl {
  std::vector<int> codes;
  void requestExit(int code) override { codes.push_back(code); }
  void quitNow() override {}
};

// Members are initialised in the order they are written, and the later ones use the earlier ones:
// `app` takes the platform, registry, hub and loop, `services` takes the hub, app and registry,
// and each module is made from `services`. Moving a member above something it uses would hand over
// an object that is not built yet.
struct Modules : ::testing::Test {
  test::FakePlatform platform;
  WindowRegistry windows;
  // The label is looked up in the registry each time the hub asks, which is why web views opened
  // long after the hub was built still receive scripts.
  EventHub hub{[this](const std::string& label) { return windows.findWebView(label); }};
  Loop loop;
  AppLifecycle app{platform, windows, hub, loop, [](const std::string&) {}};
  // What the app module reads as the executable's packaging marker.
  std::string marker = "PELORINHALL-BUNDLE-KIND=raw";
  // The fields are filled by position, so order is the only thing that tells the four strings
  // apart: name, version, identifier, then the runtime version reported by `vantle_version`.
  // Swapping "1.0.0" and "9.8.7" would still compile and show up only as wrong replies. The last
  // field returns a view into `marker`, so a test may change that string between calls.
  BuiltinServices services{&hub,     &app,
                           &windows, "PelorinHall",
                           "1.0.0",  "com.varnel.hall",
                           "9.8.7",  [this] { return std::string_view(marker); }};
  bridge::Module event = eventModule(services);
  bridge::Module window = windowModule(services);
  bridge::Module webview = webviewModule(services);
  bridge::Module appMod = appModule(services);

  // Opens a window with one web view and gives both the same label, which lets `call` use a single
  // label for the two. The lifecycle's callbacks are attached at creation, so a test can fire them
  // as the platform would. The returned pointer is borrowed: the registry holds the window, and
  // tests stop using the pointer once that window is destroyed.
  test::FakeWindow* open(const std::string& label, const std::string& title = "") {
    platform::WindowOptions options;
    options.title = title.empty() ? label : title;
    auto created = platform.createWindow(options, app.windowCallbacks(label));
    // Taken before the handle is moved into the registry on the next line; afterwards `created` no
    // longer leads to the window.
    auto* fake = static_cast<test::FakeWindow*>(created->get());
    windows.add(label, std::move(*created));
    platform::WebViewOptions wv;
    wv.label = label;
    EXPECT_TRUE(fake->createWebView(wv));
    windows.setWebViewLabel(label, label);
    return fake;
  }

  // Calls one command from the web view `label` and returns its reply.
  std::optional<bridge::BridgeResponse> call(bridge::Module& module, const std::string& command,
                                             bridge::BridgeBody body, const std::string& label = "main") {
    // Stays empty if the handler has not replied by the time it returns. The sink below writes to
    // this local by reference, so the helper suits only commands that answer during the call; a
    // later reply would write to a variable that no longer exists.
    std::optional<bridge::BridgeResponse> reply;
    bridge::CommandInvocation inv;
    inv.command = command;
    inv.request.cmd = "plugin:" + module.name() + "|" + command;
    inv.request.body = std::move(body);
    inv.webviewLabel = label;
    inv.windowLabel = label;
    inv.reply = bridge::ReplySink([&](bridge::BridgeResponse r) { reply.emplace(std::move(r)); },
                                  bridge::MainThread{{}, [] { return true; }});
    const bridge::CommandHandler* handler = module.find(command);
    // A misspelt command fails the test here and yields no reply, instead of calling through a
    // null pointer.
    EXPECT_NE(handler, nullptr) << command;
    if (handler) (*handler)(std::move(inv));
    return reply;
  }
  std::optional<bridge::BridgeResponse> call(bridge::Module& module, const std::string& command, const char* json,
                                             const std::string& label = "main") {
    return call(module, command, bridge::BridgeBody::json(Json::parse(json)), label);
  }
  // Gives the reply as JSON text, so a string result keeps its quotes and an empty result reads
  // `null`. A missing reply or an error turns into text in angle brackets, which cannot equal
  // valid JSON, so the failed comparison shows what came back.
  static std::string okText(const std::optional<bridge::BridgeResponse>& r) {
    if (!r) return "<no reply>";
    if (!r->isOk()) return "<error " + r->errorValue().dump() + ">";
    return r->data();
  }
  // Gives the refusal message without JSON quotes. An error whose value is not a string counts as
  // a mismatch too, which pins refusals to plain strings.
  static std::string errorText(const std::optional<bridge::BridgeResponse>& r) {
    if (!r) return "<no reply>";
    if (r->isOk() || !r->errorValue().is_string()) return "<not a refusal>";
    return r->errorValue().get<std::string>();
  }
};

// Ids start at 0 in a web view and go up by one, so the two listeners made here are 0 (`Any`) and
// 1 (`Window` main). The later deliveries are told apart by which of these ids they carry.
TEST_F(Modules, ListenUnlistenAndEmit) {
  test::FakeWindow* main = open("main");
  auto* view = main->fakeWebView();
  // 4000000000 is above the signed 32-bit maximum of 2147483647 but fits in an unsigned one. A
  // handler id squeezed through a signed int would come out changed in the registration script.
  auto listened = call(event, "listen", R"({"event":"hello","target":{"kind":"Any"},"handler":4000000000})");
  ASSERT_EQ(okText(listened), "0");
  ASSERT_EQ(view->scripts.size(), 1u);
  EXPECT_EQ(view->scripts[0], bridge::listenerRegistrationScript("hello", 0, R"({"kind":"Any"})", 4000000000u));

  // Registration also runs a script in the page, so the list is emptied before each emit to leave
  // just the delivery to compare.
  view->scripts.clear();
  EXPECT_EQ(okText(call(event, "emit", R"({"event":"hello","payload":{"n":1}})")), "null");
  std::vector<uint64_t> ids{0};
  EXPECT_EQ(view->scripts, std::vector<std::string>{bridge::eventDeliveryScript("hello", R"({"n":1})", ids)});

  // emit_to: a plain string is any target with that label.
  view->scripts.clear();
  ASSERT_EQ(okText(call(event, "listen", R"({"event":"hello","target":{"kind":"Window","label":"main"},"handler":1})")),
            "1");
  view->scripts.clear();
  // Only id 1 is delivered: a destination with a label does not reach the `Any` listener, id 0.
  // The call also leaves out the payload, which the page then receives as `null`.
  EXPECT_EQ(okText(call(event, "emit_to", R"({"target":"main","event":"hello"})")), "null");
  std::vector<uint64_t> one{1};
  EXPECT_EQ(view->scripts, std::vector<std::string>{bridge::eventDeliveryScript("hello", "null", one)});
  view->scripts.clear();
  // An `App` destination matches neither listener. Reaching nobody is still a success, hence the
  // `null` reply with no script.
  EXPECT_EQ(okText(call(event, "emit_to", R"({"target":{"kind":"App"},"event":"hello"})")), "null");
  EXPECT_TRUE(view->scripts.empty());

  // Removing id 1 leaves id 0 in place, so one listener remains.
  EXPECT_EQ(okText(call(event, "unlisten", R"({"event":"hello","eventId":1})")), "null");
  EXPECT_EQ(hub.listeners("main")->size(), 1u);
  // Unknown ids are not an error.
  EXPECT_EQ(okText(call(event, "unlisten", R"({"event":"hello","eventId":99})")), "null");
}

// Each row has a single faulty argument, so the expected message shows which check refused it. The
// handler limits are tested just outside both ends: -1, and 4294967296, which is one more than the
// largest unsigned 32-bit value. `listen` refuses the string target "main" although `emit_to`
// accepts that form, and an array body counts as having no keys.
TEST_F(Modules, EventArgumentErrors) {
  open("main");
  const std::string nameRule = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const struct {
    const char* command;
    const char* args;
    std::string message;
  } cases[] = {
      {"listen", R"({"event":"a b","target":{"kind":"Any"},"handler":1})", nameRule},
      {"emit", R"({"event":"x'y"})", nameRule},
      {"emit_to", R"({"target":"main","event":"a.b"})", nameRule},
      {"unlisten", R"({"event":"<>","eventId":1})", nameRule},
      {"listen", R"({"target":{"kind":"Any"},"handler":1})",
       "invalid args `event` for command `listen`: missing required key event"},
      {"listen", R"({"event":5,"target":{"kind":"Any"},"handler":1})",
       "invalid args `event` for command `listen`: expected a string"},
      {"listen", R"({"event":"e","target":"main","handler":1})",
       "invalid args `target` for command `listen`: invalid event target: expected an object"},
      {"listen", R"({"event":"e","target":{"kind":"Any"},"handler":-1})",
       "invalid args `handler` for command `listen`: expected an integer from 0 to 4294967295"},
      {"listen", R"({"event":"e","target":{"kind":"Any"},"handler":4294967296})",
       "invalid args `handler` for command `listen`: expected an integer from 0 to 4294967295"},
      {"listen", R"({"event":"e","target":{"kind":"Any"}})",
       "invalid args `handler` for command `listen`: missing required key handler"},
      {"unlisten", R"({"event":"e","eventId":"1"})",
       "invalid args `eventId` for command `unlisten`: expected an integer from 0 to "
       "9223372036854775807"},
      {"emit_to", R"({"event":"e"})", "invalid args `target` for command `emit_to`: missing required key target"},
      {"emit", R"([1,2])", "invalid args `event` for command `emit`: missing required key event"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorText(call(event, c.command, c.args)), c.message) << c.command << " " << c.args;
  // A raw body has no keys to look up, so it fails on the first required argument just as an empty
  // object would.
  EXPECT_EQ(errorText(call(event, "emit", bridge::BridgeBody::raw("bytes"))),
            "invalid args `event` for command `emit`: missing required key event");
  EXPECT_EQ(hub.listeners("main"), nullptr);  // nothing was recorded
}

// Follows a close that the page takes over. With a listener aimed at the window, the close request
// becomes an event and the window stays open; it goes away only when the page calls `destroy`
// itself.
TEST_F(Modules, DestroyAfterTakingOverTheCloseRequest) {
  test::FakeWindow* main = open("main");
  ASSERT_EQ(
      okText(call(event, "listen",
                  R"({"event":"vantle://close-requested","target":{"kind":"Window","label":"main"},"handler":7})")),
      "0");
  // Index 0 is the first window opened, here "main". Calling its callback stands for the user
  // closing the window.
  platform.windows[0].callbacks.closeRequested();
  EXPECT_TRUE(platform.destroyedWindows.empty());
  // The last script is checked because the registration script from `listen` comes before it.
  EXPECT_EQ(main->fakeWebView()->scripts.back(),
            bridge::eventDeliveryScript(ev::kCloseRequested, "null", std::vector<uint64_t>{0}));

  // These refusals run while "main" is still open. Had either fallen back to the calling window,
  // "main" would be gone too early and the successful destroy below would fail.
  EXPECT_EQ(errorText(call(window, "destroy", R"({"label":"nope"})")), "window not found");
  EXPECT_EQ(errorText(call(window, "destroy", R"({"label":3})")),
            "invalid args `label` for command `destroy`: expected a string");
  EXPECT_EQ(okText(call(window, "destroy", "{}")), "null");  // the calling window
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  // "main" was the last window, so its destruction asks the loop to exit with code 0.
  // `DestroyByLabel` shows the other case, where a window is left and no exit is requested.
  EXPECT_EQ(loop.codes, std::vector<int>{0});
  // The calling label no longer leads to a window, so a second destroy is refused and not silently
  // accepted.
  EXPECT_EQ(errorText(call(window, "destroy", "{}")), "window not found");
}

// The label wins over the calling window: "main" makes the call, "other" is destroyed. Since
// "main" remains, no exit code may be recorded.
TEST_F(Modules, DestroyByLabel) {
  open("main");
  open("other");
  EXPECT_EQ(okText(call(window, "destroy", R"({"label":"other"})")), "null");
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"other"});
  EXPECT_TRUE(loop.codes.empty());
}

TEST_F(Modules, AppExitVersionName) {
  // A missing code and an explicit null both mean 0. The lowest int, -2147483648, is accepted, so
  // the lower limit is inclusive.
  const struct {
    const char* args;
    int code;
  } ok[] = {{R"({"code":3})", 3},    {R"({"code":7})", 7},
            {R"({"code":0})", 0},    {"{}", 0},
            {R"({"code":null})", 0}, {R"({"code":-2147483648})", std::numeric_limits<int>::min()}};
  for (const auto& c : ok) {
    // Cleared for each row so the comparison proves exactly one exit request per call, not just
    // that the code turned up at some point.
    loop.codes.clear();
    EXPECT_EQ(okText(call(appMod, "exit", c.args)), "null") << c.args;
    EXPECT_EQ(loop.codes, std::vector<int>{c.code}) << c.args;
  }
  loop.codes.clear();
  // 2147483648 is one above the largest int and must not wrap round to a negative code. The text
  // "3" is not converted and 1.5 is not rounded; the empty list checked afterwards shows that no
  // refused call reached the loop.
  for (const char* bad : {R"({"code":2147483648})", R"({"code":"3"})", R"({"code":1.5})"}) {
    EXPECT_EQ(errorText(call(appMod, "exit", bad)),
              "invalid args `code` for command `exit`: expected an integer from -2147483648 to "
              "2147483647")
        << bad;
  }
  EXPECT_TRUE(loop.codes.empty());
  EXPECT_EQ(okText(call(appMod, "version", "{}")), R"("1.0.0")");
  EXPECT_EQ(okText(call(appMod, "name", "{}")), R"("PelorinHall")");
}

}  // namespace
}  // namespace ph::host

namespace ph::host {
namespace {

// The calls carry no label, so the caller alone decides which window is moved or maximized.
// "other" is open the whole time to show that its counters stay at 0.
TEST_F(Modules, DragRegionCommandsActOnTheCallingWindow) {
  test::FakeWindow* main = open("main");
  test::FakeWindow* other = open("other");
  EXPECT_EQ(okText(call(window, "start_dragging", "{}")), "null");
  EXPECT_EQ(okText(call(window, "internal_toggle_maximize", "{}")), "null");
  EXPECT_EQ(main->startDraggingCount, 1);
  EXPECT_EQ(main->toggleMaximizeCount, 1);
  EXPECT_TRUE(main->maximized);
  // The command flips the state, so a second call restores the window instead of leaving it
  // maximized.
  EXPECT_EQ(okText(call(window, "internal_toggle_maximize", "{}")), "null");
  EXPECT_FALSE(main->maximized);
  EXPECT_EQ(other->startDraggingCount, 0);
  EXPECT_EQ(other->toggleMaximizeCount, 0);

  // A call from a window that is gone finds nothing to act on.
  ASSERT_TRUE(app.destroyWindow("other"));
  EXPECT_EQ(errorText(call(window, "start_dragging", "{}", "other")), "window not found");
  EXPECT_EQ(errorText(call(window, "internal_toggle_maximize", "{}", "other")), "window not found");
}

}  // namespace
}  // namespace ph::host

namespace ph::host {
namespace {

TEST_F(Modules, WindowQueriesAnswerForTheCallingWindowOrTheLabel) {
  // The title mixes non-ASCII characters with double quotes. The expected reply keeps the
  // characters as they are and escapes just the quotes.
  test::FakeWindow* main = open("main", "PelorinHall \u00b7 Pelorin\u7edf\u4e00\u5165\u53e3 \"q\"");
  test::FakeWindow* other = open("other");
  // The two windows differ in every value queried, so an answer taken from the wrong window cannot
  // pass. The scale is set as well to show that `inner_size` does not divide by it: 2200 x 1520 at
  // scale 2 is reported unchanged, not as 1100 x 760.
  main->size = {2200, 1520};
  main->scale = 2;
  main->focused = true;
  other->focused = false;
  other->size = {300, 200};
  other->scale = 1.25;
  other->maximized = true;
  // A null label means the same as no label. Object keys come back in alphabetical order, so
  // height precedes width, and a scale of 2 prints as `2.0` because it is a floating-point number.
  const struct {
    const char* command;
    const char* args;
    std::string reply;
  } cases[] = {
      {"title", "{}", "\"PelorinHall \u00b7 Pelorin\u7edf\u4e00\u5165\u53e3 \\\"q\\\"\""},
      {"title", R"({"label":null})", "\"PelorinHall \u00b7 Pelorin\u7edf\u4e00\u5165\u53e3 \\\"q\\\"\""},
      {"title", R"({"label":"other"})", R"("other")"},
      {"inner_size", "{}", R"({"height":1520,"width":2200})"},
      {"inner_size", R"({"label":"other"})", R"({"height":200,"width":300})"},
      {"scale_factor", "{}", "2.0"},
      {"scale_factor", R"({"label":"other"})", "1.25"},
      {"is_maximized", "{}", "false"},
      {"is_maximized", R"({"label":"other"})", "true"},
      {"is_focused", "{}", "true"},
      {"is_focused", R"({"label":"other"})", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(okText(call(window, c.command, c.args)), c.reply) << c.command << " " << c.args;
  // A raw body carries no label: the calling window.
  EXPECT_EQ(okText(call(window, "is_focused", bridge::BridgeBody::raw("x"))), "true");
  // Asked from the other window, the calling window is that one.
  EXPECT_EQ(okText(call(window, "inner_size", "{}", "other")), R"({"height":200,"width":300})");
}

// Covers three ways for a window to be missing: a label that was never used, the label of a
// destroyed window, and a call made from a destroyed window. A label of the wrong type gets its
// own message, so a page can tell a bad argument from a missing window.
TEST_F(Modules, WindowCommandsRefuseUnknownWindowsAndBadLabels) {
  open("main");
  open("other");
  ASSERT_TRUE(app.destroyWindow("other"));
  for (const char* command : {"toggle_maximize", "title", "inner_size", "scale_factor", "is_maximized", "is_focused"}) {
    EXPECT_EQ(errorText(call(window, command, R"({"label":"nope"})")), "window not found") << command;
    EXPECT_EQ(errorText(call(window, command, R"({"label":"other"})")), "window not found") << command;
    EXPECT_EQ(errorText(call(window, command, "{}", "other")), "window not found") << command;
    EXPECT_EQ(errorText(call(window, command, R"({"label":["main"]})")),
              "invalid args `label` for command `" + std::string(command) + "`: expected a string");
  }
  // "main" made the `toggle_maximize` calls with bad labels, so a count above 0 would mean a
  // refused label had fallen back to the calling window.
  EXPECT_EQ(platform.window(0)->toggleMaximizeCount, 0);
}

// Keeps the state of two windows apart: "main" is toggled twice and ends up restored with a count
// of 2, "other" once and ends up maximized with a count of 1. `is_maximized` is asked in between
// to show that it follows the current state.
TEST_F(Modules, ToggleMaximizeActsOnTheTargetWindow) {
  test::FakeWindow* main = open("main");
  test::FakeWindow* other = open("other");
  EXPECT_EQ(okText(call(window, "toggle_maximize", "{}")), "null");
  EXPECT_TRUE(main->maximized);
  EXPECT_EQ(okText(call(window, "is_maximized", "{}")), "true");
  EXPECT_EQ(okText(call(window, "toggle_maximize", R"({"label":"other"})")), "null");
  EXPECT_TRUE(other->maximized);
  EXPECT_EQ(okText(call(window, "toggle_maximize", "{}")), "null");
  EXPECT_FALSE(main->maximized);
  EXPECT_EQ(okText(call(window, "is_maximized", "{}")), "false");
  EXPECT_EQ(okText(call(window, "is_maximized", R"({"label":"other"})")), "true");
  EXPECT_EQ(main->toggleMaximizeCount, 2);
  EXPECT_EQ(other->toggleMaximizeCount, 1);
}

TEST_F(Modules, PrintPrintsTheCallingWebViewOrTheLabel) {
  test::FakeWindow* main = open("main");
  test::FakeWindow* other = open("other");
  // The empty raw body carries no label, so this prints the caller, "main". The next two calls
  // both print "other", once by label and once as the caller, which gives the counts 1 and 2
  // below.
  EXPECT_EQ(okText(call(webview, "print", bridge::BridgeBody::raw(""))), "null");
  EXPECT_EQ(okText(call(webview, "print", R"({"label":"other"})")), "null");
  EXPECT_EQ(okText(call(webview, "print", "{}", "other")), "null");
  EXPECT_EQ(main->fakeWebView()->printCount, 1);
  EXPECT_EQ(other->fakeWebView()->printCount, 2);
  EXPECT_EQ(errorText(call(webview, "print", R"({"label":"nope"})")), "webview not found");
  EXPECT_EQ(errorText(call(webview, "print", R"({"label":1})")),
            "invalid args `label` for command `print`: expected a string");
  ASSERT_TRUE(app.destroyWindow("other"));
  EXPECT_EQ(errorText(call(webview, "print", "{}", "other")), "webview not found");
  // Still 1: neither an unknown label nor one of the wrong type made the caller print in its
  // place.
  EXPECT_EQ(main->fakeWebView()->printCount, 1);
}

// The factor is passed on exactly as given. Even 1e-300 is accepted, as the rule asks only for a
// finite number above 0 and sets no smallest step or upper limit.
TEST_F(Modules, SetWebviewZoom) {
  test::FakeWindow* main = open("main");
  test::FakeWindow* other = open("other");
  EXPECT_EQ(okText(call(webview, "set_webview_zoom", R"({"value":2})")), "null");
  EXPECT_EQ(okText(call(webview, "set_webview_zoom", R"({"value":0.2})")), "null");
  EXPECT_EQ(okText(call(webview, "set_webview_zoom", R"({"value":1e-300})")), "null");
  EXPECT_EQ(okText(call(webview, "set_webview_zoom", R"({"value":1.5,"label":"other"})")), "null");
  EXPECT_EQ(main->fakeWebView()->zoomLevels, (std::vector<double>{2, 0.2, 1e-300}));
  EXPECT_EQ(other->fakeWebView()->zoomLevels, std::vector<double>{1.5});

  const std::string prefix = "invalid args `value` for command `set_webview_zoom`: ";
  // The rows hold ready-made bodies instead of JSON text because infinity and NaN cannot be
  // written in JSON and have to be put into the value directly. A null value counts as missing,
  // and -0.0 is refused because it compares equal to 0.
  const struct {
    bridge::BridgeBody body;
    std::string message;
  } bad[] = {
      {bridge::BridgeBody::json(Json::parse("{}")), prefix + "missing required key value"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":null})")), prefix + "missing required key value"},
      {bridge::BridgeBody::raw("2"), prefix + "missing required key value"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":"2"})")), prefix + "expected a number"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":true})")), prefix + "expected a number"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":[2]})")), prefix + "expected a number"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":0})")), prefix + "expected a finite number above 0"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":-0.0})")), prefix + "expected a finite number above 0"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":-1})")), prefix + "expected a finite number above 0"},
      {bridge::BridgeBody::json(Json{{"value", std::numeric_limits<double>::infinity()}}),
       prefix + "expected a finite number above 0"},
      {bridge::BridgeBody::json(Json{{"value", std::numeric_limits<double>::quiet_NaN()}}),
       prefix + "expected a finite number above 0"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":2,"label":"nope"})")), "webview not found"},
      {bridge::BridgeBody::json(Json::parse(R"({"value":2,"label":false})")),
       "invalid args `label` for command `set_webview_zoom`: expected a string"},
  };
  for (auto& c : bad) {
    // The text is taken first because the body is moved into the call on the next line and can no
    // longer be printed when a failure is reported.
    std::string shown = c.body.isJson() ? c.body.json().dump() : "<raw>";
    EXPECT_EQ(errorText(call(webview, "set_webview_zoom", std::move(c.body))), c.message) << shown;
  }
  // The sizes are unchanged since the accepted calls: three for "main" and one for "other". This
  // also covers the rows with a valid value but a bad label, which must not zoom the caller.
  EXPECT_EQ(main->fakeWebView()->zoomLevels.size(), 3u);
  EXPECT_EQ(other->fakeWebView()->zoomLevels.size(), 1u);
}

TEST_F(Modules, AppIdentifierRuntimeVersionAndBundleType) {
  EXPECT_EQ(okText(call(appMod, "identifier", "{}")), R"("com.varnel.hall")");
  EXPECT_EQ(okText(call(appMod, "vantle_version", "{}")), R"("9.8.7")");
  // The marker is read at each call: a packaging step rewrites it in the file.
  const struct {
    // The part after `=` decides the reply: `raw` gives null, `deb`, `rpm`, `app` and `msi` come
    // back as they are, and `nsi` becomes "nsis". Upper case and a `:` in place of `=` are not
    // recognised and also give null, not an error.
    const char* marker;
    const char* reply;
  } cases[] = {
      {"PELORINHALL-BUNDLE-KIND=raw", "null"},     {"PELORINHALL-BUNDLE-KIND=deb", R"("deb")"},
      {"PELORINHALL-BUNDLE-KIND=rpm", R"("rpm")"}, {"PELORINHALL-BUNDLE-KIND=app", R"("app")"},
      {"PELORINHALL-BUNDLE-KIND=msi", R"("msi")"}, {"PELORINHALL-BUNDLE-KIND=nsi", R"("nsis")"},
      {"PELORINHALL-BUNDLE-KIND=DEB", "null"},     {"PELORINHALL-BUNDLE-KIND:deb", "null"},
  };
  for (const auto& c : cases) {
    // Changed after the module was built. The reader returns a view of this string at each call,
    // so a module that kept the first answer would fail from the second row on.
    marker = c.marker;
    EXPECT_EQ(okText(call(appMod, "bundle_type", "{}")), c.reply) << c.marker;
  }
}

TEST(BuiltinModulesDefaults, BundleTypeOfThisBuildIsNull) {
  // Without a marker reader the module reads this executable's own marker,
  // which no packaging step touched.
  BuiltinServices services;
  bridge::Module module = appModule(services);
  std::optional<bridge::BridgeResponse> reply;
  // Built by hand because the `call` helper belongs to the fixture, which sets its own marker
  // reader. The labels are left unset, as `bundle_type` does not need a calling window.
  bridge::CommandInvocation inv;
  inv.command = "bundle_type";
  inv.request.cmd = "plugin:app|bundle_type";
  inv.request.body = bridge::BridgeBody::json(Json::object());
  inv.reply = bridge::ReplySink([&](bridge::BridgeResponse r) { reply.emplace(std::move(r)); },
                                bridge::MainThread{{}, [] { return true; }});
  (*module.find("bundle_type"))(std::move(inv));
  // Checks that a reply exists before looking into it, and stops the test if not, since the next
  // line reads its data.
  ASSERT_TRUE(reply && reply->isOk());
  EXPECT_EQ(reply->data(), "null");
}

}  // namespace
}  // namespace ph::host

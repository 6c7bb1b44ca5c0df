#include "host/builtin_modules.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_scripts.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using bridge::Json;
namespace ev = event_names;

struct Loop : LoopControl {
  std::vector<int> codes;
  void requestExit(int code) override { codes.push_back(code); }
  void quitNow() override {}
};

struct Modules : ::testing::Test {
  test::FakePlatform platform;
  WindowRegistry windows;
  EventHub hub{[this](const std::string& label) { return windows.findWebView(label); }};
  Loop loop;
  AppLifecycle app{platform, windows, hub, loop, [](const std::string&) {}};
  BuiltinServices services{&hub, &app, &windows, "PelorinHall", "1.0.0"};
  bridge::Module event = eventModule(services);
  bridge::Module window = windowModule(services);
  bridge::Module appMod = appModule(services);

  test::FakeWindow* open(const std::string& label) {
    platform::WindowOptions options;
    options.title = label;
    auto created = platform.createWindow(options, app.windowCallbacks(label));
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
                                             bridge::BridgeBody body,
                                             const std::string& label = "main") {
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
    EXPECT_NE(handler, nullptr) << command;
    if (handler) (*handler)(std::move(inv));
    return reply;
  }
  std::optional<bridge::BridgeResponse> call(bridge::Module& module, const std::string& command,
                                             const char* json, const std::string& label = "main") {
    return call(module, command, bridge::BridgeBody::json(Json::parse(json)), label);
  }
  static std::string okText(const std::optional<bridge::BridgeResponse>& r) {
    if (!r) return "<no reply>";
    if (!r->isOk()) return "<error " + r->errorValue().dump() + ">";
    return r->data();
  }
  static std::string errorText(const std::optional<bridge::BridgeResponse>& r) {
    if (!r) return "<no reply>";
    if (r->isOk() || !r->errorValue().is_string()) return "<not a refusal>";
    return r->errorValue().get<std::string>();
  }
};

TEST_F(Modules, ListenUnlistenAndEmit) {
  test::FakeWindow* main = open("main");
  auto* view = main->fakeWebView();
  auto listened =
      call(event, "listen", R"({"event":"hello","target":{"kind":"Any"},"handler":4000000000})");
  ASSERT_EQ(okText(listened), "0");
  ASSERT_EQ(view->scripts.size(), 1u);
  EXPECT_EQ(view->scripts[0],
            bridge::listenerRegistrationScript("hello", 0, R"({"kind":"Any"})", 4000000000u));

  view->scripts.clear();
  EXPECT_EQ(okText(call(event, "emit", R"({"event":"hello","payload":{"n":1}})")), "null");
  std::vector<uint64_t> ids{0};
  EXPECT_EQ(view->scripts,
            std::vector<std::string>{bridge::eventDeliveryScript("hello", R"({"n":1})", ids)});

  // emit_to: a plain string is any target with that label.
  view->scripts.clear();
  ASSERT_EQ(okText(call(event, "listen",
                        R"({"event":"hello","target":{"kind":"Window","label":"main"},"handler":1})")),
            "1");
  view->scripts.clear();
  EXPECT_EQ(okText(call(event, "emit_to", R"({"target":"main","event":"hello"})")), "null");
  std::vector<uint64_t> one{1};
  EXPECT_EQ(view->scripts,
            std::vector<std::string>{bridge::eventDeliveryScript("hello", "null", one)});
  view->scripts.clear();
  EXPECT_EQ(okText(call(event, "emit_to", R"({"target":{"kind":"App"},"event":"hello"})")), "null");
  EXPECT_TRUE(view->scripts.empty());

  EXPECT_EQ(okText(call(event, "unlisten", R"({"event":"hello","eventId":1})")), "null");
  EXPECT_EQ(hub.listeners("main")->size(), 1u);
  // Unknown ids are not an error.
  EXPECT_EQ(okText(call(event, "unlisten", R"({"event":"hello","eventId":99})")), "null");
}

TEST_F(Modules, EventArgumentErrors) {
  open("main");
  const std::string nameRule =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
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
      {"emit_to", R"({"event":"e"})",
       "invalid args `target` for command `emit_to`: missing required key target"},
      {"emit", R"([1,2])", "invalid args `event` for command `emit`: missing required key event"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorText(call(event, c.command, c.args)), c.message) << c.command << " " << c.args;
  EXPECT_EQ(errorText(call(event, "emit", bridge::BridgeBody::raw("bytes"))),
            "invalid args `event` for command `emit`: missing required key event");
  EXPECT_EQ(hub.listeners("main"), nullptr);  // nothing was recorded
}

TEST_F(Modules, DestroyAfterTakingOverTheCloseRequest) {
  test::FakeWindow* main = open("main");
  ASSERT_EQ(okText(call(event, "listen",
                        R"({"event":"vantle://close-requested","target":{"kind":"Window","label":"main"},"handler":7})")),
            "0");
  platform.windows[0].callbacks.closeRequested();
  EXPECT_TRUE(platform.destroyedWindows.empty());
  EXPECT_EQ(main->fakeWebView()->scripts.back(),
            bridge::eventDeliveryScript(ev::kCloseRequested, "null", std::vector<uint64_t>{0}));

  EXPECT_EQ(errorText(call(window, "destroy", R"({"label":"nope"})")), "window not found");
  EXPECT_EQ(errorText(call(window, "destroy", R"({"label":3})")),
            "invalid args `label` for command `destroy`: expected a string");
  EXPECT_EQ(okText(call(window, "destroy", "{}")), "null");  // the calling window
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_EQ(loop.codes, std::vector<int>{0});
  EXPECT_EQ(errorText(call(window, "destroy", "{}")), "window not found");
}

TEST_F(Modules, DestroyByLabel) {
  open("main");
  open("other");
  EXPECT_EQ(okText(call(window, "destroy", R"({"label":"other"})")), "null");
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"other"});
  EXPECT_TRUE(loop.codes.empty());
}

TEST_F(Modules, AppExitVersionName) {
  const struct {
    const char* args;
    int code;
  } ok[] = {{R"({"code":3})", 3}, {R"({"code":7})", 7}, {R"({"code":0})", 0}, {"{}", 0},
            {R"({"code":null})", 0}, {R"({"code":-2147483648})", std::numeric_limits<int>::min()}};
  for (const auto& c : ok) {
    loop.codes.clear();
    EXPECT_EQ(okText(call(appMod, "exit", c.args)), "null") << c.args;
    EXPECT_EQ(loop.codes, std::vector<int>{c.code}) << c.args;
  }
  loop.codes.clear();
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

TEST_F(Modules, DragRegionCommandsActOnTheCallingWindow) {
  test::FakeWindow* main = open("main");
  test::FakeWindow* other = open("other");
  EXPECT_EQ(okText(call(window, "start_dragging", "{}")), "null");
  EXPECT_EQ(okText(call(window, "internal_toggle_maximize", "{}")), "null");
  EXPECT_EQ(main->startDraggingCount, 1);
  EXPECT_EQ(main->toggleMaximizeCount, 1);
  EXPECT_TRUE(main->maximized);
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

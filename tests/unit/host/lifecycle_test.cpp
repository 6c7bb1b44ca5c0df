/*
 * Checks what comes out when windows open, close and quit: the run events, the scripts delivered
 * to pages, the windows destroyed and the exit status asked of the loop. A test opens fake windows
 * through the fixture, then fires the callbacks stored for a window, or calls the application
 * object as a menu or a page would. Window records, page listeners and the application object meet
 * through the window label, so one close can be followed from the native callback to the removal
 * of the record and the exit request. Much of the checking is about order, and hooks therefore
 * look at the shared state in the middle of a flow.
 */
#include "host/lifecycle/app_lifecycle.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/scripts/page_scripts.h"
#include "host/menu/menu_bar.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using nlohmann::json;
using T = EventTarget;
namespace ev = event_names;

// Records the two ways of ending the loop apart from each other, so a test can tell an exit
// request with a status from an immediate quit. Neither call ends anything here, and the flow
// under test simply returns to the test.
struct FakeLoop : LoopControl {
  std::vector<int> exitCodes;
  int quitNowCount = 0;
  void requestExit(int code) override { exitCodes.push_back(code); }
  void quitNow() override { ++quitNowCount; }
};

// Flattens an event to one string so that a whole sequence compares against one vector. A missing
// exit code becomes "none", which keeps it distinct from an explicit 0: code 7 gives
// "exit-requested:7", no code gives "exit-requested:none".
std::string describe(const RunEvent& e) {
  switch (e.kind) {
    case RunEvent::Kind::CloseRequested:
      return "close-requested:" + e.window;
    case RunEvent::Kind::Destroyed:
      return "destroyed:" + e.window;
    case RunEvent::Kind::ExitRequested:
      return "exit-requested:" + (e.code ? std::to_string(*e.code) : std::string("none"));
    case RunEvent::Kind::Exit:
      return "exit";
  }
  // Reached only by a kind outside the cases above; it gives the function a value on that path
  // too.
  return "?";
}

// Wires a real registry, hub and application object to fakes. Declaration order matters: members
// are built from top to bottom and destroyed in reverse, so `app` comes after the platform,
// registry, hub and loop it is constructed with.
struct Lifecycle : ::testing::Test {
  test::FakePlatform platform;
  WindowRegistry windows;
  // The hub holds no views of its own here; it asks the registry for the view of a label, so a
  // page is reachable only through its window's record.
  EventHub hub{[this](const std::string& label) { return windows.findWebView(label); }};
  FakeLoop loop;
  std::vector<std::string> failures;
  // The last argument collects failure messages. Tests that expect none end by checking that
  // `failures` is empty, since a swallowed error would otherwise go unnoticed.
  AppLifecycle app{platform, windows, hub, loop, [this](const std::string& m) { failures.push_back(m); }};
  std::vector<std::string> runEvents;
  // Checks run inside the run-event handler, by event description.
  std::function<void(RunEvent&)> onRunEvent;

  // Each event is recorded before the test's hook runs, so an event stays in `runEvents` even when
  // the hook prevents it or throws.
  void SetUp() override {
    app.setRunEventHandler([this](RunEvent& e) {
      runEvents.push_back(describe(e));
      if (onRunEvent) onRunEvent(e);
    });
  }

  // Opens a window with one web view of the same label, the way window
  // creation wires it.
  test::FakeWindow* open(const std::string& label) {
    EXPECT_TRUE(windows.checkNewWindowLabel(label));
    platform::WindowOptions options;
    options.title = label;
    options.focus = false;
    // The callbacks are tied to the label before any record of that label exists; the record
    // follows a few lines below.
    auto created = platform.createWindow(options, app.windowCallbacks(label));
    EXPECT_TRUE(created);
    // The raw pointer has to be taken before the move hands the window to the registry. It is
    // borrowed from then on and must not be used once the window has been destroyed.
    auto* fake = static_cast<test::FakeWindow*>(created->get());
    windows.add(label, std::move(*created));
    platform::WebViewOptions wv;
    wv.label = label;
    // These two hooks travel with the web view's options, and tests fetch them back from there to
    // play a drag or an automation close.
    wv.onDrag = app.dragHandler(label);
    wv.onAutomationClose = app.closeRequestHandler(label);
    EXPECT_TRUE(fake->createWebView(wv));
    // Ties the view's label to the window's record. Both labels are the same text here, although
    // the registry keeps them as separate names.
    windows.setWebViewLabel(label, label);
    return fake;
  }
  // `n` counts windows in the order they were opened. An entry keeps its index after an earlier
  // window is gone: the first test still uses 1 for "watcher" when "main" is destroyed.
  const platform::WindowCallbacks& callbacksOf(std::size_t n) { return platform.windows[n].callbacks; }
  // Expected scripts come from the bridge's own builder, so a comparison covers event name,
  // payload and listener ids without spelling out the script text. A nullptr payload is dumped as
  // `null`.
  static std::string delivery(std::string_view event, const json& payload, std::vector<uint64_t> ids) {
    return bridge::eventDeliveryScript(event, payload.dump(), ids);
  }
};

// Follows an unhindered close through all its steps, first with another window still open and then
// for the last window.
TEST_F(Lifecycle, CloseWithoutListenerClosesAndExits) {
  test::FakeWindow* main = open("main");
  test::FakeWindow* watcher = open("watcher");
  // Another page hears "main" being destroyed (a close-requested listener
  // anywhere would take over the decision, see the next test).
  uint64_t gone = hub.listen("watcher", std::string(ev::kDestroyed), T::window("main"), 2);
  // Emptied after the listener is registered, so that the list holds nothing but what the close
  // delivers.
  test::FakeWebView* watcherView = watcher->fakeWebView();
  watcherView->scripts.clear();

  onRunEvent = [&](RunEvent& e) {
    if (e.kind == RunEvent::Kind::CloseRequested) {
      // Step 2 ran before the run-event handler; the window still exists.
      EXPECT_FALSE(e.prevented);
      // The page must not hear of the destruction while the decision to close is still open.
      EXPECT_TRUE(watcherView->scripts.empty());
      EXPECT_TRUE(platform.destroyedWindows.empty());
    } else if (e.kind == RunEvent::Kind::Destroyed) {
      // The native window and its web view are gone, the record not yet.
      EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
      EXPECT_EQ(platform.destroyedWebViews, std::vector<std::string>{"main"});
      EXPECT_NE(windows.find("main"), nullptr);
      EXPECT_EQ(watcherView->scripts, std::vector<std::string>{delivery(ev::kDestroyed, nullptr, {gone})});
    }
  };
  (void)main;
  // The whole flow runs inside this call, so its results can be checked on the next line without
  // turning a loop.
  callbacksOf(0).closeRequested();
  EXPECT_EQ(runEvents, (std::vector<std::string>{"close-requested:main", "destroyed:main"}));
  EXPECT_EQ(windows.find("main"), nullptr);
  EXPECT_TRUE(loop.exitCodes.empty());  // "watcher" is still open

  // Closing the last window raises the exit request without a code.
  runEvents.clear();
  onRunEvent = [&](RunEvent& e) {
    if (e.kind == RunEvent::Kind::ExitRequested) {
      // The last record is already removed when the exit request is raised, so a handler deciding
      // on the exit sees an empty registry.
      EXPECT_TRUE(windows.empty());
    }
  };
  callbacksOf(1).closeRequested();
  EXPECT_EQ(runEvents,
            (std::vector<std::string>{"close-requested:watcher", "destroyed:watcher", "exit-requested:none"}));
  // A request without a code ends the loop with status 0, although the event itself reported
  // "none".
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
  // Closing the last window goes through the exit request; the immediate quit belongs to the quit
  // action.
  EXPECT_EQ(loop.quitNowCount, 0);
  // For each window the web view goes first and the window that contained it second.
  EXPECT_EQ(platform.log, (std::vector<std::string>{"webview-destroyed:main", "window-destroyed:main",
                                                    "webview-destroyed:watcher", "window-destroyed:watcher"}));
  EXPECT_TRUE(failures.empty());
}

// A close-requested listener aimed at the window takes over the decision: the page receives the
// event and the window stays until something destroys it.
TEST_F(Lifecycle, CloseRequestedListenerKeepsTheWindowOpen) {
  test::FakeWindow* main = open("main");
  // The target here is the combined web view and window form; the quit test registers the same
  // event with the plain window form.
  uint64_t id = hub.listen("main", std::string(ev::kCloseRequested), T::webviewWindow("main"), 5);
  main->fakeWebView()->scripts.clear();

  callbacksOf(0).closeRequested();
  EXPECT_EQ(runEvents, std::vector<std::string>{"close-requested:main"});
  EXPECT_EQ(main->fakeWebView()->scripts, std::vector<std::string>{delivery(ev::kCloseRequested, nullptr, {id})});
  EXPECT_TRUE(platform.destroyedWindows.empty());
  ASSERT_NE(windows.find("main"), nullptr);
  EXPECT_TRUE(loop.exitCodes.empty());

  // The close button again: still open.
  callbacksOf(0).closeRequested();
  // Holding the window is not a one-time effect; the listener still counts on the second request.
  EXPECT_TRUE(platform.destroyedWindows.empty());

  // The page destroys the window itself.
  ASSERT_TRUE(app.destroyWindow("main"));
  // Direct destruction passes by the listener that held both close requests, yet it ends like a
  // close: the record goes, and with no window left the loop is asked to exit with 0.
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_TRUE(windows.empty());
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
  EXPECT_EQ(hub.listeners("main"), nullptr);  // its listeners went with it
}

// A listener for any target is not aimed at this window, so it does not take over the decision,
// even though it sits in the window's own page.
TEST_F(Lifecycle, AnyTargetListenerDoesNotPreventClosing) {
  open("main");
  hub.listen("main", std::string(ev::kCloseRequested), T::any(), 5);
  callbacksOf(0).closeRequested();
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
}

// The run-event handler has a veto of its own. No page listener exists here, so the window stays
// solely because the event was marked as prevented.
TEST_F(Lifecycle, RunEventHandlerMayPreventClose) {
  open("main");
  onRunEvent = [](RunEvent& e) {
    if (e.kind == RunEvent::Kind::CloseRequested) e.prevent();
  };
  callbacksOf(0).closeRequested();
  EXPECT_TRUE(platform.destroyedWindows.empty());
  EXPECT_TRUE(loop.exitCodes.empty());
}

// No window is open in this test: an exit request works without one. A missing code and 0 both end
// with status 0 but are reported differently, and -1 passes through unchanged.
TEST_F(Lifecycle, ExitCodes) {
  const struct {
    std::optional<int> requested;
    int status;
  } cases[] = {{std::nullopt, 0}, {0, 0}, {3, 3}, {7, 7}, {-1, -1}};
  for (const auto& c : cases) {
    // All rows share one fixture, so both records are emptied before each request.
    loop.exitCodes.clear();
    runEvents.clear();
    app.requestExit(c.requested);
    EXPECT_EQ(loop.exitCodes, std::vector<int>{c.status});
    ASSERT_EQ(runEvents.size(), 1u);
    EXPECT_EQ(runEvents[0], "exit-requested:" + (c.requested ? std::to_string(*c.requested) : std::string("none")));
  }
  // A prevented exit request does not end the loop.
  loop.exitCodes.clear();
  onRunEvent = [](RunEvent& e) {
    if (e.kind == RunEvent::Kind::ExitRequested) e.prevent();
  };
  app.requestExit(7);
  EXPECT_TRUE(loop.exitCodes.empty());
}

// Quitting skips the close-requested step altogether, so a listener that would hold a single
// window has no say.
TEST_F(Lifecycle, QuitIgnoresCloseRequestedListener) {
  test::FakeWindow* main = open("main");
  hub.listen("main", std::string(ev::kCloseRequested), T::window("main"), 5);
  test::FakeWebView* view = main->fakeWebView();
  view->scripts.clear();

  // Quit through the menu's action.
  MenuActions& actions = app;
  onRunEvent = [&](RunEvent& e) {
    // The final event comes before the windows are closed.
    if (e.kind == RunEvent::Kind::Exit) {
      EXPECT_TRUE(platform.destroyedWindows.empty());
      // The listening page has been sent nothing at this point, so quitting did not deliver a
      // close request to it first.
      EXPECT_TRUE(view->scripts.empty());
    }
  };
  actions.quit();
  EXPECT_EQ(runEvents, std::vector<std::string>{"exit"});
  // Quit ends the loop at once, and no status is passed on.
  EXPECT_EQ(loop.quitNowCount, 1);
  EXPECT_TRUE(loop.exitCodes.empty());  // no exit request
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_TRUE(windows.empty());
  // This flag is what makes the final event a one-time step; the repeated call below finds it set
  // and raises no second "exit".
  EXPECT_TRUE(app.finalEventDelivered());

  // The shell delivering the final event again after the loop changes nothing.
  app.finalEvent();
  EXPECT_EQ(runEvents, std::vector<std::string>{"exit"});
}

// The final event takes the windows down in the order they were opened, with neither close
// requests nor destroyed events reaching the run-event handler.
TEST_F(Lifecycle, FinalEventClosesEverythingWithoutRequests) {
  open("a");
  open("b");
  // This listener is live while "a" is destroyed, so the teardown also runs with a page waiting
  // for news of another window.
  hub.listen("b", std::string(ev::kDestroyed), T::window("a"), 1);
  app.finalEvent();
  EXPECT_EQ(runEvents, std::vector<std::string>{"exit"});
  EXPECT_EQ(platform.destroyedWindows, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(platform.destroyedWebViews, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(loop.exitCodes.empty());
  // Delivering the final event does not stop the loop by itself; the quit action adds that step.
  EXPECT_EQ(loop.quitNowCount, 0);
}

// Each native callback must turn into exactly one page event with the right name, payload and
// listener.
TEST_F(Lifecycle, WindowEventsBecomePageEvents) {
  test::FakeWindow* main = open("main");
  test::FakeWebView* view = main->fakeWebView();
  const std::string_view names[] = {ev::kResize, ev::kMove, ev::kFocus, ev::kBlur, ev::kScaleChange, ev::kThemeChanged};
  std::map<std::string_view, uint64_t> ids;
  // Every event name gets a listener of its own, so a callback mapped to the wrong name would show
  // up as a wrong id in the script.
  for (auto name : names) ids[name] = hub.listen("main", std::string(name), T::window("main"), 1);
  const auto& cb = callbacksOf(0);

  // Focus changes carry no payload, which is why their rows hold null. The theme rows have to
  // alternate, because a report that repeats the current theme is not passed on.
  const struct {
    std::function<void()> fire;
    std::string_view event;
    json payload;
  } cases[] = {
      {[&] {
         cb.resized({800, 600});
       },
       ev::kResize, json{{"width", 800}, {"height", 600}}},
      {[&] {
         cb.moved({-20, 15});
       },
       ev::kMove, json{{"x", -20}, {"y", 15}}},
      {[&] { cb.focusChanged(true); }, ev::kFocus, nullptr},
      {[&] { cb.focusChanged(false); }, ev::kBlur, nullptr},
      {[&] {
         cb.scaleChanged(2.0, {2200, 1520});
       },
       ev::kScaleChange, json{{"scaleFactor", 2.0}, {"size", {{"width", 2200}, {"height", 1520}}}}},
      {[&] { cb.themeChanged(platform::Theme::Dark); }, ev::kThemeChanged, "dark"},
      {[&] { cb.themeChanged(platform::Theme::Light); }, ev::kThemeChanged, "light"},
  };
  for (const auto& c : cases) {
    view->scripts.clear();
    c.fire();
    // Comparing the whole list also catches a callback that delivers twice or sends a second event
    // alongside.
    EXPECT_EQ(view->scripts, std::vector<std::string>{delivery(c.event, c.payload, {ids[c.event]})}) << c.event;
  }
  // Payload types: unsigned sizes, signed positions, a number for the factor.
  EXPECT_NE(delivery(ev::kMove, cases[1].payload, {0}).find(R"({"x":-20,"y":15})"), std::string::npos);
  EXPECT_TRUE(failures.empty());
}

// Drag events enter through the handler given to the web view and leave as page events, with paths
// only on enter and drop.
TEST_F(Lifecycle, FileDrags) {
  test::FakeWindow* main = open("main");
  test::FakeWebView* view = main->fakeWebView();
  std::map<std::string_view, uint64_t> ids;
  for (auto name : {ev::kDragEnter, ev::kDragOver, ev::kDragDrop, ev::kDragLeave})
    ids[name] = hub.listen("main", std::string(name), T::window("main"), 1);
  const auto& drag = view->options().onDrag;
  // Stops the test here if the handler is empty, since calling an empty std::function throws.
  ASSERT_TRUE(drag);
  using D = platform::DragEvent;

  const struct {
    D event;
    std::string_view name;
    json payload;
  } cases[] = {
      {D{D::Kind::Enter, {"/tmp/a b.txt"}, 10, 20.5}, ev::kDragEnter,
       json{{"paths", {"/tmp/a b.txt"}}, {"position", {{"x", 10.0}, {"y", 20.5}}}}},
      {D{D::Kind::Over, {}, 11, 21}, ev::kDragOver, json{{"position", {{"x", 11.0}, {"y", 21.0}}}}},
      {D{D::Kind::Drop, {"/tmp/a b.txt"}, 12, 22}, ev::kDragDrop,
       json{{"paths", {"/tmp/a b.txt"}}, {"position", {{"x", 12.0}, {"y", 22.0}}}}},
      {D{D::Kind::Leave, {}, 0, 0}, ev::kDragLeave, nullptr},
  };
  for (const auto& c : cases) {
    view->scripts.clear();
    drag(c.event);
    // Positions are fractional numbers: 20.5 must arrive unrounded, and the whole 11 is expected
    // as 11.0.
    EXPECT_EQ(view->scripts, std::vector<std::string>{delivery(c.name, c.payload, {ids[c.name]})}) << c.name;
  }
  // drag-over carries no paths member.
  EXPECT_EQ(cases[1].payload.count("paths"), 0u);

  // A path that is not UTF-8 cancels that one event; the next ones go on.
  view->scripts.clear();
  // The bytes 0xFF and 0xFE occur in no valid UTF-8, so this path cannot be written as JSON text.
  // The event is dropped and, as the last check shows, not reported as a failure either.
  drag(D{D::Kind::Drop, {std::string("/tmp/\xff\xfe")}, 1, 1});
  EXPECT_TRUE(view->scripts.empty());
  drag(D{D::Kind::Leave, {}, 0, 0});
  EXPECT_EQ(view->scripts.size(), 1u);
  EXPECT_TRUE(failures.empty());
}

// Creation events ignore the listener's target: a listener for any target, one for another window
// and one for the application are all reached.
TEST_F(Lifecycle, CreationAnnouncementsReachEveryListener) {
  test::FakeWindow* main = open("main");
  uint64_t any = hub.listen("main", std::string(ev::kWindowCreated), T::any(), 1);
  uint64_t other = hub.listen("main", std::string(ev::kWindowCreated), T::window("elsewhere"), 2);
  uint64_t wv = hub.listen("main", std::string(ev::kWebviewCreated), T::app(), 3);
  main->fakeWebView()->scripts.clear();
  // Neither "w2" nor "v2" has been opened. The announcement just carries the label, and the two
  // listeners of this event share one script with both ids.
  app.announceWindowCreated("w2");
  app.announceWebViewCreated("v2");
  EXPECT_EQ(main->fakeWebView()->scripts,
            (std::vector<std::string>{delivery(ev::kWindowCreated, json{{"label", "w2"}}, {any, other}),
                                      delivery(ev::kWebviewCreated, json{{"label", "v2"}}, {wv})}));
}

// Callbacks can still fire after their window is gone, and must then have no effect.
TEST_F(Lifecycle, EventsOfAClosedWindowAreIgnored) {
  open("main");
  test::FakeWindow* watcher = open("watcher");
  // A live page listens for the closed window's resize, so a stale event that slipped through
  // would be visible in its scripts.
  hub.listen("watcher", std::string(ev::kResize), T::window("main"), 1);
  // A copy, not a reference, so that the callbacks can be fired after the close whatever became of
  // the stored ones.
  platform::WindowCallbacks stale = callbacksOf(0);
  callbacksOf(0).closeRequested();
  watcher->fakeWebView()->scripts.clear();
  stale.resized({1, 1});
  stale.focusChanged(true);
  stale.closeRequested();  // a second close of a gone window does nothing
  EXPECT_TRUE(watcher->fakeWebView()->scripts.empty());
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  // Destroying an unknown label reports failure to the caller and leaves everything as it is.
  EXPECT_FALSE(app.destroyWindow("main"));
  // "watcher" is still open, so the repeated requests for "main" must not lead to an exit either.
  EXPECT_TRUE(loop.exitCodes.empty());
}

TEST_F(Lifecycle, AutomationCloseRunsTheCloseFlow) {
  test::FakeWindow* main = open("main");
  main->fakeWebView()->options().onAutomationClose();
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
}

// Menu actions carry no window, so each one has to find its target through the key window.
TEST_F(Lifecycle, MenuActionsApplyToTheKeyWindow) {
  test::FakeWindow* a = open("a");
  test::FakeWindow* b = open("b");
  MenuActions& actions = app;
  EXPECT_EQ(app.keyWindow(), "");  // two windows, none focused yet

  callbacksOf(1).focusChanged(true);
  // The callback and the fake's flag are separate: the callback reports a change, the flag is the
  // window's present state, and the test sets both by hand.
  b->focused = true;
  EXPECT_EQ(app.keyWindow(), "b");
  actions.editing(platform::EditCommand::Paste);
  actions.minimize();
  actions.toggleMaximize();
  actions.toggleFullscreen();
  EXPECT_EQ(b->fakeWebView()->editing, std::vector<platform::EditCommand>{platform::EditCommand::Paste});
  EXPECT_TRUE(a->fakeWebView()->editing.empty());
  EXPECT_EQ(b->minimizeCount, 1);
  EXPECT_TRUE(b->maximized);
  EXPECT_TRUE(b->fullscreen);
  // The toggle goes by the window's current state, so the same action now leaves fullscreen.
  actions.toggleFullscreen();
  EXPECT_FALSE(b->fullscreen);
  // These are counts, so a sum of zero means that "a" received none of the three calls.
  EXPECT_EQ(a->minimizeCount + a->toggleMaximizeCount + a->setFullscreenCount, 0);

  // Focus left for a menu: the last focused window stays the key window.
  b->focused = false;
  EXPECT_EQ(app.keyWindow(), "b");
  // No focus callback is fired for "a". A window that has the focus now wins over the remembered
  // one, but does not replace it: "b" is the window closed next.
  a->focused = true;
  EXPECT_EQ(app.keyWindow(), "a");
  a->focused = false;

  // Close Window runs the close flow of the key window.
  actions.closeWindow();
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"b"});
  // With one window left it is the key window, even though it does not have the focus.
  EXPECT_EQ(app.keyWindow(), "a");  // the only one left
  actions.closeWindow();
  EXPECT_TRUE(windows.empty());
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
  // Nothing to act on: no crash, nothing happens.
  actions.editing(platform::EditCommand::Copy);
  actions.closeWindow();
  EXPECT_TRUE(failures.empty());
}

// The about data takes two routes: through the first entry of the first menu, which carries name
// and version, and through a direct call without any data.
TEST_F(Lifecycle, AboutShowsNameAndVersion) {
  auto built = buildDefaultMenu("PelorinHall", "1.0.0", std::nullopt, std::nullopt, "PelorinHall");
  ASSERT_TRUE(built);
  auto bar = toPlatformMenu(*built, app);
  bar[0].entries[0].activate();
  ASSERT_EQ(platform.aboutShown.size(), 1u);
  EXPECT_EQ(platform.aboutShown[0].name, "PelorinHall");
  EXPECT_EQ(platform.aboutShown[0].version, "1.0.0");
  EXPECT_FALSE(platform.aboutShown[0].copyright);
  app.about(nullptr);
  ASSERT_EQ(platform.aboutShown.size(), 2u);
  EXPECT_FALSE(platform.aboutShown[1].name);
}

// An exception from the run-event handler must not escape into the platform's callback. It is
// caught, and its text goes to the failure sink.
TEST_F(Lifecycle, FailureInAHandlerGoesToTheSink) {
  open("main");
  onRunEvent = [](RunEvent& e) {
    if (e.kind == RunEvent::Kind::CloseRequested) throw std::runtime_error("handler broke");
  };
  callbacksOf(0).closeRequested();
  EXPECT_EQ(failures, std::vector<std::string>{"handler broke"});
}

// Exercises the registry alone: label rules, separate name checks for windows and web views, and
// removal. Letters outside ASCII count as alphanumeric, while space, dot and quote are refused.
TEST(WindowRegistry, LabelsAndRecords) {
  WindowRegistry registry;
  const struct {
    std::string label;
    bool ok;
  } labels[] = {{"main", true},       {"a-b/c:d_e", true}, {"窗口", true},
                {"has space", false}, {"dot.ted", false},  {"quo'te", false}};
  for (const auto& c : labels) {
    auto r = registry.checkNewWindowLabel(c.label);
    EXPECT_EQ(r.ok(), c.ok) << c.label;
    if (!r) {
      EXPECT_EQ(r.error().message, "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
  }
  WindowRecord& first = registry.add("main");
  registry.setWebViewLabel("main", "main");
  WindowRecord& second = registry.add("other");
  // `first` is read after another record was added, so adding must leave references to earlier
  // records valid.
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(registry.checkNewWindowLabel("main").error().message, "a window with label `main` already exists");
  EXPECT_EQ(registry.checkNewWebViewLabel("main").error().message, "a webview with label `main` already exists");
  // "other" is taken as a window label but free as a web view label, since each kind is checked
  // against its own names.
  EXPECT_TRUE(registry.checkNewWebViewLabel("other"));
  EXPECT_EQ(registry.windowOfWebView("main"), "main");
  EXPECT_EQ(registry.findWebView("main"), nullptr);  // no native window attached
  EXPECT_EQ(registry.labels(), (std::vector<std::string>{"main", "other"}));
  EXPECT_TRUE(registry.remove("main"));
  EXPECT_FALSE(registry.remove("main"));
  EXPECT_EQ(registry.size(), 1u);
}

}  // namespace
}  // namespace ph::host

namespace ph::host {
namespace {

// Five reports lead to two events, because a report counts only when it differs from the last
// known theme.
TEST_F(Lifecycle, ThemeChangedOnlyOnARealLightDarkChange) {
  test::FakeWindow* main = open("main");
  // Set before the announcement, which takes this value as the reference; the first Light report
  // is then no change.
  main->currentTheme = platform::Theme::Light;
  app.announceWindowCreated("main");  // the theme at creation is the reference
  uint64_t id = hub.listen("main", std::string(ev::kThemeChanged), T::window("main"), 1);
  test::FakeWebView* view = main->fakeWebView();
  view->scripts.clear();
  const auto& cb = callbacksOf(0);
  // The platform reports every change of the theme settings (name, dark
  // preference), sometimes twice for one switch.
  const struct {
    platform::Theme reported;
    bool event;
  } steps[] = {{platform::Theme::Light, false},  // another light theme name
               {platform::Theme::Dark, true},
               {platform::Theme::Dark, false},  // the second notification of one switch
               {platform::Theme::Light, true},
               {platform::Theme::Light, false}};
  std::vector<std::string> expected;
  for (const auto& step : steps) {
    cb.themeChanged(step.reported);
    if (step.event)
      expected.push_back(delivery(ev::kThemeChanged, step.reported == platform::Theme::Dark ? "dark" : "light", {id}));
    // The scripts are not cleared between steps, so an unwanted event at any step breaks this and
    // the following comparisons.
    EXPECT_EQ(view->scripts, expected);
  }
}

// Without this clean-up, a listener of the old document would hold the window open although no
// page is left to answer it.
TEST_F(Lifecycle, ANewDocumentDropsTheListenersOfThePreviousOne) {
  test::FakeWindow* main = open("main");
  hub.listen("main", std::string(ev::kCloseRequested), T::window("main"), 5);
  // The page reloads: its listener registry went with the old document.
  app.documentCommitted("main");
  EXPECT_EQ(hub.listeners("main"), nullptr);
  EXPECT_FALSE(hub.hasPageListener("main", ev::kCloseRequested));
  // So the close button works again.
  callbacksOf(0).closeRequested();
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
  (void)main;
}

// A page may ask its user before it is left. The close then pauses after the close-requested event
// and resumes when the page confirms.
TEST_F(Lifecycle, CloseWaitsForThePageToAgree) {
  test::FakeWindow* main = open("main");
  test::FakeWebView* view = main->fakeWebView();
  // Makes the fake view hold each attempt to close until confirmClose() is called.
  view->asksBeforeUnload = true;
  // The window manager's close and the menu's Close Window both ask the page.
  callbacksOf(0).closeRequested();
  app.closeWindow();
  EXPECT_EQ(view->tryCloseCount, 2);
  EXPECT_TRUE(platform.destroyedWindows.empty());
  EXPECT_TRUE(loop.exitCodes.empty());
  // The user chose to stay: nothing happens. Then confirmed leaving.
  view->confirmClose();
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
  // Two requests but one destruction: confirming continues the pending close and raises no third
  // close-requested event.
  EXPECT_EQ(runEvents, (std::vector<std::string>{"close-requested:main", "close-requested:main", "destroyed:main",
                                                 "exit-requested:none"}));
}

// The page's own listener comes first, and while it holds the window the view is not even asked to
// close.
TEST_F(Lifecycle, ACloseRequestedListenerDecidesBeforeThePageIsAsked) {
  test::FakeWindow* main = open("main");
  hub.listen("main", std::string(ev::kCloseRequested), T::window("main"), 5);
  callbacksOf(0).closeRequested();
  EXPECT_EQ(main->fakeWebView()->tryCloseCount, 0);
  EXPECT_TRUE(platform.destroyedWindows.empty());
}

// Quitting asks the page too, and the final event waits for the answer.
TEST_F(Lifecycle, QuitWaitsForThePageAndTheAutomationCloseDoesNotAsk) {
  test::FakeWindow* main = open("main");
  test::FakeWebView* view = main->fakeWebView();
  view->asksBeforeUnload = true;
  app.quit();
  EXPECT_EQ(view->tryCloseCount, 1);
  EXPECT_EQ(loop.quitNowCount, 0);
  EXPECT_FALSE(app.finalEventDelivered());
  // Confirming resumes the quit, not merely a window close: the final event is delivered and the
  // loop is told to stop.
  view->confirmClose();
  EXPECT_TRUE(app.finalEventDelivered());
  EXPECT_EQ(loop.quitNowCount, 1);
}

// Automation closes without the page's consent, so a view that would hold any other close is
// destroyed at once.
TEST_F(Lifecycle, AutomationCloseNeverAsksThePage) {
  test::FakeWindow* main = open("main");
  test::FakeWebView* view = main->fakeWebView();
  view->asksBeforeUnload = true;                   // asked, it would keep the window
  auto close = view->options().onAutomationClose;  // the close destroys the view
  close();
  EXPECT_EQ(platform.destroyedWindows, std::vector<std::string>{"main"});
  EXPECT_EQ(loop.exitCodes, std::vector<int>{0});
}

// The window was never focused; being the only one is enough to make it the key window.
TEST_F(Lifecycle, PresentBringsTheKeyWindowForward) {
  test::FakeWindow* main = open("main");
  app.present();
  EXPECT_EQ(main->presentCount, 1);
}

}  // namespace
}  // namespace ph::host

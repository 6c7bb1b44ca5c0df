// Classes of the GTK backend, shared between its translation units.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/guarded.h"
#include "platform/gtk/gtk_close_question.h"
#include "platform/platform.h"

namespace ph::platform::gtk {

// Host code runs inside GTK and WebKit signal emissions, whose C frames an
// exception cannot cross (the process would abort). It is caught at that
// boundary and handed to the loop's failure handler, which ends the run.
void reportFailure(const std::string& message) noexcept;

template <class Body>
void guarded(Body&& body) noexcept {
  runGuarded(std::forward<Body>(body), reportFailure, "unknown failure in a loop callback");
}

// The same for a callback that answers: `fallback` when it failed.
template <class T, class Body>
T guardedOr(T fallback, Body&& body) noexcept {
  T answer = std::move(fallback);
  guarded([&] { answer = body(); });
  return answer;
}

// Whether a session bus is there: named by the environment, or listening in
// the user's runtime folder (gtk_platform.cpp).
bool sessionBusAvailable();

// A web view's load has ended (loaded or failed). After the first, the heap
// start-up freed goes back to the system once the loop is idle
// (gtk_platform.cpp).
void pageLoadEnded();

// A posted script-message string, read in place; null for any other value.
std::shared_ptr<const PostedText> postedText(JSCValue* value);

class GtkWebViewImpl;

// A web view's new-window requests and the input they are attributed to
// (gtk_new_windows.cpp).
struct NewWindows {
  // The input a request is attributed to (NewWindowRequest::gesture).
  static std::uint64_t gestureOf(GtkWebViewImpl* self, bool userGesture, bool linkClicked);
  // The input a navigation is attributed to: a link the user clicked, or
  // the last press (a page's own navigation starts no gesture).
  static std::uint64_t navigationGesture(GtkWebViewImpl* self, bool linkClicked);
  // A new-window policy decision (a link or form with a new-window target).
  static gboolean decide(GtkWebViewImpl* self, WebKitNavigationPolicyDecision* decision);
  // The create signal (window.open, and a form the host let the engine open).
  static GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  // The ready-to-show signal of a web view made by create.
  static void readyToShow(WebKitWebView* view, gpointer self);
  // Key and button presses over the web view, and key releases.
  static gboolean input(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean keyReleased(GtkWidget* widget, GdkEvent* event, gpointer self);
  // Takes the engine's items that open links and media, and Inspect Element.
  static void adjustContextMenu(GtkWebViewImpl* self, WebKitContextMenu* menu, WebKitHitTestResult* hit);
  // A new document: under WebDriver, a new gesture starts with the next request.
  static void documentCommitted(GtkWebViewImpl* self);

 private:
  static NewWindowAnswer ask(GtkWebViewImpl* self, const NewWindowRequest& request);
  static void menuActivated(GSimpleAction* action, GVariant*, gpointer);
};

// Notices a web process that no longer answers, for each web view
// (gtk_web_process_watch.cpp): a trivial script is run every second; one
// that has had no answer for kUnansweredLimit, while no web view waits on
// a dialog, ends the web process. The engine then reports the end of the
// process to every web view it served (as ended on purpose, which the
// backend reports as Unresponsive); a process that had ended already without
// the engine noticing is reported by the watch itself. The first script
// waits for the web view's first load to end (or kUnansweredLimit): it would
// only hold up a web process busy starting and loading the page.
class WebProcessWatch {
 public:
  explicit WebProcessWatch(GtkWebViewImpl& view);
  ~WebProcessWatch();
  WebProcessWatch(const WebProcessWatch&) = delete;
  WebProcessWatch& operator=(const WebProcessWatch&) = delete;
  // The web process ended (the engine's report): the watch starts over.
  void processEnded();
  // The page prints through `operation`: its web process waits until the
  // operation is over (printed, cancelled or failed).
  void printing(WebKitPrintOperation* operation);
  // A load of the web view has ended (loaded or failed).
  void loadEnded() { loadEnded_ = true; }

 private:
  static gboolean tick(gpointer self);
  static void answered(GObject* source, GAsyncResult* result, gpointer data);
  bool someoneWaitsOnADialog() const;

  GtkWebViewImpl& view_;
  guint timer_ = 0;
  gint64 started_ = 0;
  gint64 lastTick_ = 0;
  bool loadEnded_ = false;
  gint64 probeSent_ = 0;  // 0: no probe unanswered
  guint64 generation_ = 0;
  WebKitPrintOperation* printOperation_ = nullptr;  // a reference while printing
  void printOver();
  guint fallback_ = 0;  // the engine did not report the end of the process it was asked to end
  std::shared_ptr<WebProcessWatch*> self_;
};

// The one web context of the process: persistent data store, custom schemes,
// automation and downloads are context-wide in WebKitGTK.
class WebContext {
 public:
  static WebContext& get(const WebViewOptions& firstOptions);
  WebKitWebContext* context() const { return context_; }
  // Registers `scheme` once on the context; requests are routed to the web
  // view that made them.
  void ensureScheme(const std::string& scheme);
  // Has the network process look up the host of `url` (a name, not an
  // address) while the web process starts.
  void prefetchDns(const std::string& url);
  void setAutomationView(GtkWebViewImpl* view) { automationView_ = view; }
  GtkWebViewImpl* automationView() const { return automationView_; }

 private:
  explicit WebContext(const WebViewOptions& options);
  WebKitWebContext* context_ = nullptr;
  std::vector<std::string> schemes_;
  GtkWebViewImpl* automationView_ = nullptr;
};

// File drags over a web view (gtk_file_drags.cpp).
void connectFileDrags(GtkWebViewImpl* self);
void forgetFileDrag(GtkWebViewImpl* self);
// The page's dialogs (gtk_page_dialogs.cpp).
void connectPageDialogs(GtkWebViewImpl* self);

class GtkWindowImpl;
class PageNotifications;
class NotificationService;

class GtkWebViewImpl final : public WebView {
 public:
  explicit GtkWebViewImpl(const WebViewOptions& options);
  ~GtkWebViewImpl() override;

  const std::string& label() const override { return options_.label; }
  void evaluateScript(std::string_view script) override;
  std::string currentUrl() const override;
  void editingCommand(EditCommand command) override;
  void print() override;
  void setZoom(double level) override;
  void loadUrl(const std::string& url) override;
  void reload() override;
  void reloadBypassingCache() override;
  void goInHistory(HistoryStep step) override;
  void showPage(const std::string& html, const std::string& url) override;
  void tryClose(std::function<void()> confirmed) override;
  void notificationClicked(uint64_t id) override;
  void closeNotification(uint64_t id) override;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }
  const WebViewOptions& options() const { return options_; }
  const SchemeHandler* schemeHandler(const std::string& scheme) const;
  void load();

  // The URL of the document the main frame shows: set when a load commits
  // and on same-document changes, never by a load that is still provisional.
  const std::string& committedUrl() const { return committedUrl_; }
  void noteLoadEvent(WebKitLoadEvent event);
  void noteUriChange();

  static GtkWebViewImpl* fromView(WebKitWebView* view);

  // The engine's "close" signal: part of the answer to tryClose while the
  // page is asked (gtk_close_question.h), else the automation session
  // closing the view.
  void closeSignalled();
  CloseQuestion& closeQuestion() { return *closeQuestion_; }
  // Whether a question of the page's beforeunload handlers is answered
  // "leave" without asking: while a page shown in place of the document
  // (showPage) has not yet committed.
  bool leavesWithoutAsking() const { return leaveWithoutAsking_; }
  // alert() of a web view that shows it without waiting
  // (WebViewOptions::alertsWithoutWaiting).
  void showAlert(const std::string& message);
  void alertAnswered();
  // The live web views of the process.
  static const std::vector<GtkWebViewImpl*>& all();
  WebProcessWatch& processWatch() { return *processWatch_; }

 private:
  void connectSignals();
  void createContentManager();
  static std::vector<GtkWebViewImpl*>& liveViews();

  WebViewOptions options_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  std::vector<gulong> contentHandlers_;
  std::string committedUrl_;
  bool provisional_ = false;
  bool leaveWithoutAsking_ = false;
  std::unique_ptr<CloseQuestion> closeQuestion_;
  std::unique_ptr<PageNotifications> notifications_;
  std::unique_ptr<WebProcessWatch> processWatch_;
  std::vector<std::string> alerts_;  // alert() messages waiting to be shown
  GtkWidget* alertDialog_ = nullptr;

  // File drag state (XDND): the URI list is requested when a drag offering
  // one enters (to tell file drags from others) and on drop.
 public:
  enum class DragWant { None, Enter, Drop };
  enum class DragKind { Unknown, Files, Page };

 private:
  DragWant dragWant_ = DragWant::None;
  DragKind dragKind_ = DragKind::Unknown;
  GdkDragContext* dragContext_ = nullptr;  // the drag dragKind_ is about (not owned)
  bool dragInside_ = false;
  guint dragLeaveSource_ = 0;
  double dragX_ = 0, dragY_ = 0;
  friend struct DragHandlers;

  // New windows under WebDriver, whose input the toolkit never sees.
  gint64 lastGestureRequest_ = 0;      // when the last request was answered
  bool documentSinceGesture_ = false;  // a document committed since
  bool linkSinceGesture_ = false;      // the last one was a link click
  // The address of a link or form the host let the engine make a window
  // for: the create signal for that address is that window's.
  std::string engineOpens_;
  std::uint64_t engineOpensGesture_ = 0;
  // Made by create: the opener's window frame then (position and size, as
  // the engine reads it), to tell a popup's own geometry from the default.
  GdkRectangle openerFrame_{0, 0, 0, 0};
  GtkWidget* openerToplevel_ = nullptr;  // weak
  friend struct NewWindows;
};

class GtkPlatformImpl;

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkPlatformImpl& platform, const WindowOptions& options, WindowCallbacks callbacks);
  ~GtkWindowImpl() override;

  Result<WebView*> createWebView(const WebViewOptions& options) override;
  // Places a web view that is already loading into the window, then shows it.
  WebView* adoptWebView(std::unique_ptr<GtkWebViewImpl> view);
  WebView* webView() override { return webView_.get(); }

  std::string title() const override;
  PhysicalSize innerSize() const override;
  PhysicalPosition outerPosition() const override;
  double scaleFactor() const override;
  bool isFocused() const override;
  Theme theme() const override;
  void minimize() override;
  void toggleMaximize() override;
  bool isMaximized() const override;
  void setFullscreen(bool on) override;
  bool isFullscreen() const override;
  void present() override;
  void startDragging() override;
  void setTitle(const std::string& title) override;
  void showOrigin(const std::optional<OriginNotice>& notice) override;

  GtkWidget* window() const { return window_; }
  void setMenuBar(GtkWidget* menuBar, GtkAccelGroup* accel);
  // Draws the whole web view again (after a menu over it closed).
  void redrawContent();
  const WindowCallbacks& callbacks() const { return callbacks_; }
  const std::vector<KeyBinding>& keyBindings() const { return options_.keyBindings; }
  void noteConfigure(int x, int y);
  void noteWindowState(GdkWindowState state) { state_ = state; }
  void noteAllocation();
  // Keeps the web view's latest button press: a move the page asks for
  // afterwards is started for that press's device, button and time.
  void notePress(const GdkEventButton& press);

 private:
  // Connects (or disconnects) the redraw to the closing of every menu of
  // the bar.
  void watchMenus(bool on);
  void buildOriginBar();

  GtkPlatformImpl& platform_;
  WindowOptions options_;
  WindowCallbacks callbacks_;
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menuBar_ = nullptr;
  GtkWidget* originBar_ = nullptr;  // where a document of another origin comes from
  GtkWidget* originIcon_ = nullptr;
  GtkWidget* originLabel_ = nullptr;
  GtkAccelGroup* accel_ = nullptr;
  GtkAccelGroup* keys_ = nullptr;  // options_.keyBindings
  std::unique_ptr<GtkWebViewImpl> webView_;
  std::vector<gulong> settingsHandlers_;
  GdkWindowState state_ = GdkWindowState(0);
  PhysicalPosition lastPosition_{INT32_MIN, INT32_MIN};
  PhysicalSize lastSize_{0, 0};
  double lastScale_ = 0;
  GdkEvent* lastPress_ = nullptr;
};

class GtkPlatformImpl final : public Platform {
 public:
  GtkPlatformImpl();
  ~GtkPlatformImpl() override;

  bool isMainThread() const override { return std::this_thread::get_id() == mainThread_; }
  void postToMain(std::function<void()> task) override;
  void run(LoopCallbacks callbacks) override;
  void quit() override;
  Result<std::unique_ptr<Window>> createWindow(const WindowOptions& options, WindowCallbacks callbacks,
                                               const WebViewOptions* webView) override;
  void setMenuBar(std::vector<MenuSection> menu) override;
  void showAbout(const AboutInfo& info) override;
  bool webViewRuntimeAvailable() const override;
  InstanceRole claimInstance(const std::string& applicationId, std::function<void()> activate) override;
  Result<void> lockWebsiteData(const std::string& directory) override;
  TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void cancelTimer(TimerId timer) override;
  void watchNetwork(std::function<void(bool available)> changed) override;
  void openExternal(const std::string& url) override;
  std::optional<std::string> userDownloadDirectory() const override;
  void setApplicationName(const std::string& name) override;
  void showNotification(const DesktopNotification& notification) override;
  void withdrawNotification(const std::string& id) override;
  void watchNotifications(std::function<void(const std::string& id, const std::string& action)> activated) override;
  void openFile(const std::string& path) override;
  void showInFolder(const std::string& path) override;

  // The monitors' work areas (gtk_window_geometry.cpp).
  std::vector<MonitorArea> monitorAreas() const override;
  // The accessibility bus before the first web view (gtk_accessibility_bus.cpp).
  std::optional<std::string> displayAccessibilityBus() const override;
  std::optional<std::string> sessionAccessibilityBus() const override;

  // The loop's failure handler (see guarded()).
  void failed(const std::string& message);

  // Builds a fresh GtkMenuBar for a window from the current menu model.
  void attachMenuBar(GtkWindowImpl& window);
  void forgetWindow(GtkWindowImpl* window);

 private:
  std::thread::id mainThread_;
  GMainLoop* loop_ = nullptr;
  LoopCallbacks callbacks_;
  std::vector<MenuSection> menu_;
  std::vector<GtkWindowImpl*> windows_;
  GApplication* application_ = nullptr;
  // The session bus connection the accessibility question opened, kept for
  // the registration that follows (GLib hands out the same connection while
  // someone holds it).
  mutable GDBusConnection* sessionBus_ = nullptr;
  std::function<void()> activate_;
  int dataLock_ = -1;
  struct Timer;
  std::map<TimerId, Timer*> timers_;
  TimerId nextTimer_ = 1;
  std::vector<std::function<void(bool)>> networkWatchers_;
  gulong networkHandler_ = 0;
  // Desktop notifications, once the application is registered on the bus.
  std::function<void(const std::string&, const std::string&)> notificationActivated_;
  std::unique_ptr<NotificationService> notifications_;
};

}  // namespace ph::platform::gtk

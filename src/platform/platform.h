// The operations the host needs from a window system and a web engine.
// Everything above this layer talks to these classes only; the GTK 3 +
// WebKitGTK backend lives in platform/gtk and is picked by the shell.
//
// Threading: every call is main-thread only, except Platform::postToMain,
// which may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ph::platform {

class WebView;

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

enum class Theme { Light, Dark };

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// ---- custom URL schemes ---------------------------------------------------

// The body of one scheme request, read only when a handler asks for it: a
// handler that has no use for the body (or has not yet checked who sent the
// request) never makes the engine produce it.
class SchemeRequestBody {
 public:
  enum class Outcome {
    Complete,  // `bytes` holds the whole body (empty when there is none)
    TooLarge,  // the body is longer than the limit; nothing is kept
    Failed,    // the engine could not deliver it
  };
  using Done = std::function<void(Outcome outcome, std::string bytes)>;

  virtual ~SchemeRequestBody() = default;
  // Reads the whole body in bounded chunks without blocking the main loop
  // and stops as soon as more than `limit` bytes have arrived. `done` is
  // called once, on the main thread (possibly before read returns). At most
  // one read per body.
  virtual void read(std::size_t limit, Done done) = 0;
};

struct SchemeRequest {
  std::string method;
  std::string uri;  // the whole request URL, as the engine gives it
  Headers headers;
  std::shared_ptr<SchemeRequestBody> body;  // null: the request has no body
};

struct SchemeResponse {
  uint16_t status = 200;
  Headers headers;  // sent in this order; Content-Type belongs here
  std::string body;
};

// Answers one scheme request, on the main thread, at most once. Destroying a
// responder that never answered releases the request without a response.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  virtual void respond(SchemeResponse response) = 0;
};

using SchemeHandler = std::function<void(SchemeRequest request, std::unique_ptr<SchemeResponder> responder)>;

struct SchemeRegistration {
  std::string scheme;
  SchemeHandler handler;
};

// ---- script messages ------------------------------------------------------

// A text a page posted to a script message handler. It stays where the
// engine put it: each read converts only the part asked for, so a handler
// can look at the length and the last characters of a large text before it
// reads any more of it. Main thread only.
class PostedText {
 public:
  virtual ~PostedText() = default;
  // The length in UTF-16 code units, as the page's `length` reads it.
  virtual std::size_t length() const = 0;
  // Appends to `out`, as UTF-8, up to `count` code units from `from` on (a
  // count below 2 reads 2: one unit may be held back, and a read always
  // moves on); one fewer where the last would be the first half of a
  // surrogate pair, so that consecutive reads never split a character.
  // Returns the index after the last unit read.
  virtual std::size_t read(std::size_t from, std::size_t count, std::string& out) const = 0;
};

// Only strings are delivered; any other posted value is dropped by the
// platform before it is converted.
struct ScriptMessage {
  std::shared_ptr<const PostedText> text;
  // The URL of the document the main frame has committed (not of a load
  // that is still provisional); messages posted by sub-frames carry it too.
  std::string senderUrl;
};
using MessageHandler = std::function<void(ScriptMessage message)>;

// ---- web view ---------------------------------------------------------------

struct UserScript {
  std::string source;
  bool mainFrameOnly = true;  // injected at document start
};

enum class EditCommand { Copy, Cut, Paste, SelectAll, Undo, Redo };

struct DragEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Enter;
  std::vector<std::string> paths;  // Enter and Drop only; raw bytes of the file paths
  double x = 0;                    // pointer position in the web view
  double y = 0;
};

// What a page asks the engine to be allowed, decided by the host.
struct PermissionRequest {
  enum class Kind {
    UserMedia,      // camera, microphone or screen capture
    Notifications,  // Notification.requestPermission() of the main frame
    Other,          // geolocation, pointer lock, clipboard ...
  };
  Kind kind = Kind::Other;
  std::string documentUrl;  // the main frame's committed document
};

// A navigation of the main frame or of a sub-frame, before it starts.
struct NavigationRequest {
  std::string url;
  // "GET" for links and scripts, "POST" for form posts; "" where the engine
  // does not say (it names no method for its custom schemes).
  std::string method;
  bool linkClicked = false;     // the user followed a link in the page
  bool formSubmission = false;  // a form was submitted (or submitted again)
  bool userGesture = false;     // started by a click or a key press of the user
  std::uint64_t gesture = 0;    // the input it came from (NewWindowRequest::gesture)
};

struct PageLoadEvent {
  enum class Kind { Started, Finished };  // Started: a main-frame document committed
  Kind kind = Kind::Started;
  std::string url;
  // The HTTP status of the response the document came with; 0 when it came
  // with none (a page loaded in place, an empty document of the engine's).
  int httpStatus = 0;
  // Started: the document came over a connection the engine trusts (https
  // with a certificate that verified), or from the engine itself.
  bool secure = false;
};

// A main-frame document that could not be loaded, as the engine reports it.
struct LoadFailure {
  enum class Kind {
    NameResolution,     // the host name could not be resolved
    ConnectionRefused,  // nothing answers on the port
    // Reset or closed before an answer; also a TLS handshake broken off, a
    // peer that does not speak TLS and a TLS protocol error.
    ConnectionLost,
    Unreachable,  // no route to the host or the network
    Timeout,
    Certificate,  // the server's certificate failed verification
    HttpStatus,   // the server answered with an error status
    Other,        // any other network failure
  };
  Kind kind = Kind::Other;
  std::string url;
  int httpStatus = 0;  // HttpStatus only
  std::string detail;  // the engine's own message, for the technical details
};

// A page asked for a new window: a link or form with a new-window target,
// window.open, or the context menu's "... in New Window" items.
struct NewWindowRequest {
  enum class Source {
    Link,         // a link with a new-window target
    Form,         // a form with a new-window target
    Script,       // window.open; `url` "" or "about:blank" when it gave no address
    ContextMenu,  // the context menu's "Open Link/Image/... in New Window"
  };
  Source source = Source::Link;
  std::string url;
  std::string method;  // as NavigationRequest::method
  // The Referer the engine sends with it ("" for none); for a ContextMenu
  // request, the address of the document whose menu it was.
  std::string referrer;
  bool userGesture = false;  // started by a click or a key press of the user
  // The user's input the request came from: a number that grows with each
  // press of a key or a button (a key held down and repeating is one press);
  // 0: none yet. Requests of one click or key press share it.
  std::uint64_t gesture = 0;
  // A link or form the host answered EngineOpens to, now that the engine
  // makes its window: decided already.
  bool approved = false;
};

// The host's answer to a new-window request.
struct NewWindowAnswer {
  enum class Kind {
    Refused,      // nothing opens (the host may have handed the address elsewhere)
    Opened,       // the host opened `view` for it
    EngineOpens,  // (links and forms) the engine is to make the window: it asks
                  // again as a Script-like request of the same source, answered
                  // with Opened
  };
  Kind kind = Kind::Refused;
  WebView* view = nullptr;  // Opened
};

enum class HistoryStep { Back, Forward };

// A key the window keeps for itself, whichever part of it has the focus.
struct KeyBinding {
  std::string accelerator;  // GTK accelerator text: "F5", "<Alt>Left", "<Control>F5"
  std::function<void()> activate;
};

enum class WebProcessEnd {
  Crashed,
  MemoryLimit,
  // The web process stopped answering (or ended without the engine noticing):
  // the platform ended it.
  Unresponsive,
  Other,  // ended on purpose
};

// A notification a page made (`new Notification(...)`), as the engine hands
// it over. The engine only hands over those of frames whose origin it was
// told may notify (WebViewOptions::notificationOrigins); which frame made
// it is not known.
struct PageNotification {
  uint64_t id = 0;  // the engine's, unique in the process
  std::string title;
  std::string body;
  std::string tag;          // "" for none
  std::string documentUrl;  // the main frame's committed document
};

// How a download the host gave a destination ended.
struct DownloadEnd {
  enum class Kind {
    Finished,
    NetworkFailed,      // the connection failed or ended early
    DestinationFailed,  // the file could not be written
    Cancelled,          // cancelled before it finished
    Failed,             // any other failure
  };
  Kind kind = Kind::Finished;
  std::string path;    // the destination the host chose
  std::string detail;  // the engine's own message for a failure
};

struct WebViewOptions {
  std::string label;
  std::string url;       // loaded with a plain GET once created
  std::string referrer;  // sent as the Referer of that first load; "" for none
  // A web view made for a window request of `opener`'s page (window.open, a
  // form): it is related to the opener, as the engine requires of the
  // windows it hands a page: it shares the opener's web process and the
  // opener's page scripts and message handler (`scripts`,
  // `messageHandlerName` and `onMessage` are not used), and it loads what the
  // engine loads into it, not `url`.
  WebView* opener = nullptr;
  std::optional<std::string> userAgent;
  std::string dataDirectory;  // persistent website data (cookies, storage)
  std::string cacheDirectory;
  bool automation = false;          // open the web context to WebDriver
  bool mockCaptureDevices = false;  // WebKit's fake camera and microphone (tests)
  std::vector<SchemeRegistration> schemes;
  std::vector<UserScript> scripts;  // in injection order
  std::string messageHandlerName;   // "" for none
  MessageHandler onMessage;
  // Chooses where a download is saved, given the name the response suggests;
  // nullopt cancels the download. The returned file already exists (reserved).
  std::function<std::optional<std::string>(const std::string& suggestedName)> downloadDestination;
  std::function<void(const DragEvent&)> onDrag;  // empty: file drags are not handled
  // Decides whether a drag offering a URI list is a file drag: the local
  // paths it carries, or nullopt to leave the drag to the page.
  std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>& uris)> fileDragPaths;
  std::function<void(const PageLoadEvent&)> onPageLoad;
  // Whether a navigation may go ahead; empty: every navigation may.
  std::function<bool(const NavigationRequest&)> allowNavigation;
  // Whether a permission is granted; empty: every request is denied.
  std::function<bool(const PermissionRequest&)> allowPermission;
  // The automation session was closed; the host runs its close flow.
  std::function<void()> onAutomationClose;
  // The page closed its own window (window.close(), from its opener or
  // itself). Empty: treated as onAutomationClose.
  std::function<void()> onPageClose;
  // A main-frame load failed, or the first response of a main-frame document
  // carries an HTTP error status. true: the host shows a page of its own
  // (asked for a response, the response is dropped); false: the engine's own
  // handling.
  std::function<bool(const LoadFailure&)> onLoadFailed;
  // The web process ended, or stopped answering: the platform notices a
  // process that does not answer a trivial script within a few seconds
  // (while none of its pages waits on a dialog), and ends it.
  std::function<void(WebProcessEnd)> onWebProcessEnded;
  // A new-window request of the page. Empty: every request is refused.
  std::function<NewWindowAnswer(const NewWindowRequest&)> onNewWindow;
  // A web view made for a window request (`opener` set) is set up: whether
  // the page asked for a popup (a size or a place of its own); the window has
  // been given the page's size (and place, where the window system allows)
  // by then.
  std::function<void(bool popup)> onReadyToShow;
  // The document's title changed ("" for none).
  std::function<void(const std::string& title)> onTitleChanged;
  // true: alert() is answered at once and its message shown in a dialog of
  // the window that does not hold the page (nor any page sharing its web
  // process) up. confirm(), prompt() and beforeunload still wait for the
  // user. Dialogs of a web view whose window is not shown are answered at
  // once without being shown (alert as closed, confirm as cancelled).
  bool alertsWithoutWaiting = false;
  // The pointer's back and forward buttons, pressed over the page.
  std::function<void(HistoryStep)> onHistoryButton;
  // Origins ("https://host:port", "vantle://localhost") whose documents may
  // show notifications: each web process the engine starts knows them before
  // any page runs. The web context takes them from its first web view.
  std::vector<std::string> notificationOrigins;
  // A page shows a notification. true: the host took it; false: it is
  // closed for the page at once. Empty: none is taken.
  std::function<bool(const PageNotification&)> onNotification;
  // The page's notification `id` was closed by the page (close(), or a newer
  // one with the same tag replacing it) or by the engine.
  std::function<void(uint64_t id)> onNotificationClosed;
  // A download with a destination from downloadDestination ended.
  std::function<void(const DownloadEnd&)> onDownloadEnded;
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual const std::string& label() const = 0;
  // Runs a script in the main frame without waiting for its result.
  virtual void evaluateScript(std::string_view script) = 0;
  virtual std::string currentUrl() const = 0;
  virtual void editingCommand(EditCommand command) = 0;
  virtual void print() = 0;
  // Scales the page's content: 1 is the natural size, 2 twice as large.
  // `level` is finite and positive.
  virtual void setZoom(double level) = 0;
  virtual void loadUrl(const std::string& url) = 0;
  virtual void reload() = 0;
  // A reload that fetches everything again instead of using the cache.
  virtual void reloadBypassingCache() = 0;
  // One step back or forward in the page's history, if there is one.
  virtual void goInHistory(HistoryStep step) = 0;
  // Shows `html` in place of the document at `url` (which stays the page's
  // address, so a reload loads `url` again). The document it replaces is not
  // asked again whether it may be left (its beforeunload question is
  // answered "leave"): such a page follows a load that asked it already, or
  // a document whose process has gone.
  virtual void showPage(const std::string& html, const std::string& url) = 0;
  // Lets the page run its beforeunload handlers, which may ask the user
  // whether to leave. `confirmed` runs, on the main thread, once the page
  // may be closed; never when the user chose to stay.
  virtual void tryClose(std::function<void()> confirmed) = 0;
  // The user clicked the page's notification `id`: its click event fires.
  // Nothing when the page no longer has it (closed, document gone).
  virtual void notificationClicked(uint64_t id) = 0;
  // Closes the page's notification `id`: its close event fires.
  virtual void closeNotification(uint64_t id) = 0;
};

// ---- window -------------------------------------------------------------------

struct Icon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;  // width * height * 4 bytes, referenced in place
};

// Where a window's document comes from, as the window shows it.
struct OriginNotice {
  std::string origin;  // "https://id.example:8443"
  bool secure = false;
  bool operator==(const OriginNotice&) const = default;
};

struct WindowOptions {
  std::string title;
  LogicalSize innerSize;
  std::optional<LogicalSize> minInnerSize;
  std::optional<LogicalSize> maxInnerSize;
  std::optional<LogicalPosition> position;  // nullopt: centred on the screen
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  bool alwaysOnTop = false;
  bool alwaysOnBottom = false;
  bool skipTaskbar = false;
  std::optional<Icon> icon;
  // Keys the window takes before its web view sees them.
  std::vector<KeyBinding> keyBindings;
};

struct WindowCallbacks {
  std::function<void()> closeRequested;  // the user asked to close; the window stays
  std::function<void(PhysicalSize)> resized;
  std::function<void(PhysicalPosition)> moved;
  std::function<void(bool focused)> focusChanged;
  std::function<void(double scaleFactor, PhysicalSize innerSize)> scaleChanged;
  std::function<void(Theme)> themeChanged;
};

class Window {
 public:
  // Destroying the object destroys the native window and its web view.
  virtual ~Window() = default;
  virtual Result<WebView*> createWebView(const WebViewOptions& options) = 0;
  virtual WebView* webView() = 0;

  virtual std::string title() const = 0;
  virtual PhysicalSize innerSize() const = 0;
  virtual PhysicalPosition outerPosition() const = 0;
  virtual double scaleFactor() const = 0;
  virtual bool isFocused() const = 0;
  virtual Theme theme() const = 0;

  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  virtual bool isMaximized() const = 0;
  virtual void setFullscreen(bool on) = 0;
  virtual bool isFullscreen() const = 0;
  // Shows the window (de-iconified) in front and gives it the focus.
  virtual void present() = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Shows, read-only and small, where the window's document comes from and
  // whether its connection is secure; nullopt hides it.
  virtual void showOrigin(const std::optional<OriginNotice>& notice) = 0;
  // Starts a window move driven by the pointer button that is down now.
  virtual void startDragging() = 0;
};

// ---- menu bar ------------------------------------------------------------------

struct MenuEntry {
  bool separator = false;
  std::string label;
  // GTK-style accelerator text ("<Control>q", "F11"), "" for none.
  std::string accelerator;
  // true: the accelerator is only shown beside the label; the key itself
  // goes to the web view, which performs it (editing keys).
  bool acceleratorShownOnly = false;
  std::function<void()> activate;
};

struct MenuSection {
  std::string title;
  std::vector<MenuEntry> entries;
  bool enabled = true;  // false: shown greyed out; it opens nothing
};

struct AboutInfo {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> shortVersion;
  std::optional<std::string> copyright;
  std::optional<std::string> comments;
  std::optional<std::string> website;
  std::vector<std::string> authors;
};

// ---- application -----------------------------------------------------------------

struct LoopCallbacks {
  std::function<void()> launched;  // first pass of the loop
  std::function<void()> ready;     // the pass after launched
  // An exception escaped host code called by the platform; the loop keeps
  // running until quit().
  std::function<void(const std::string& message)> failed;
};

enum class InstanceRole {
  Primary,    // this process is the application's one instance
  Forwarded,  // another process is; it was asked to come forward
};

using TimerId = uint64_t;

// A notification of the application shown by the desktop (its notification
// service), under the application's name and icon.
struct DesktopNotification {
  struct Button {
    std::string action;  // reported back when the button is chosen
    std::string label;
  };
  std::string id;     // one with the id of a shown notification replaces it
  std::string title;  // plain text, one line
  std::string body;   // plain text; shown as written, never read as markup
  std::vector<Button> buttons;
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual bool isMainThread() const = 0;
  // Runs `task` on the main thread soon; callable from any thread.
  virtual void postToMain(std::function<void()> task) = 0;

  // Runs the main loop until quit(); the callbacks fire once each.
  virtual void run(LoopCallbacks callbacks) = 0;
  virtual void quit() = 0;

  // Creates a window and, when `webView` is given, its web view, which starts
  // loading before the window itself is made and shown: the engine's
  // processes start while the window system works.
  virtual Result<std::unique_ptr<Window>> createWindow(const WindowOptions& options, WindowCallbacks callbacks,
                                                       const WebViewOptions* webView = nullptr) = 0;
  // The menu bar shown at the top of every window (set before or after the
  // window exists).
  virtual void setMenuBar(std::vector<MenuSection> menu) = 0;
  virtual void showAbout(const AboutInfo& info) = 0;

  // Whether a web engine is available (the runtime probe).
  virtual bool webViewRuntimeAvailable() const = 0;

  // The work areas of the monitors (logical pixels, the desktop's panels
  // left out); empty when the platform cannot tell.
  struct MonitorArea {
    double x = 0, y = 0, width = 0, height = 0;
  };
  virtual std::vector<MonitorArea> monitorAreas() const { return {}; }

  // Where the accessibility bus is, as the engine's sandbox would be told,
  // asked before the first web view: the bus the display names (the
  // AT_SPI_BUS property of an X display), and the one the session bus's
  // accessibility service answers (a round trip that may start the
  // service). nullopt where there is none.
  virtual std::optional<std::string> displayAccessibilityBus() const { return std::nullopt; }
  virtual std::optional<std::string> sessionAccessibilityBus() const { return std::nullopt; }

  // Claims `applicationId` for this process on the desktop's session bus.
  // When a process of the same user holds it already, that process is asked
  // to activate and Forwarded is returned. Primary also when there is no
  // session bus. `activate` runs on the main thread whenever a later start
  // asks this process to come forward.
  virtual InstanceRole claimInstance(const std::string& applicationId, std::function<void()> activate) = 0;
  // Locks the website data in `directory` (created if missing) for the life
  // of the process; fails with the holder's process id when another process
  // holds it.
  virtual Result<void> lockWebsiteData(const std::string& directory) = 0;

  // Runs `fire` once after `delay` on the main thread, unless cancelled.
  virtual TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void cancelTimer(TimerId timer) = 0;
  // `changed` runs on the main thread whenever the network configuration
  // changes, with whether a network is available.
  virtual void watchNetwork(std::function<void(bool available)> changed) = 0;

  // Opens `url` with the desktop's default handler for its scheme.
  virtual void openExternal(const std::string& url) = 0;
  // The desktop's download folder (the XDG user directory); nullopt when
  // the desktop names none.
  virtual std::optional<std::string> userDownloadDirectory() const = 0;

  // The application's name as the desktop shows it (notifications).
  virtual void setApplicationName(const std::string& name) = 0;
  // Shows `notification` through the desktop's notification service. Needs
  // the session bus claimInstance found: without one, or while nobody
  // offers the service, nothing is shown and nothing is reported.
  virtual void showNotification(const DesktopNotification& notification) = 0;
  // Takes a shown notification off the desktop; nothing for an unknown id.
  virtual void withdrawNotification(const std::string& id) = 0;
  // `activated` runs on the main thread when the user activates one of the
  // application's notifications: its id, and the button's action, or "" for
  // the notification itself (the default action).
  virtual void watchNotifications(std::function<void(const std::string& id, const std::string& action)> activated) = 0;
  // Opens the file at `path` with the desktop's default application for it.
  virtual void openFile(const std::string& path) = 0;
  // Shows the file at `path` selected in the desktop's file manager, or
  // opens its folder where no file manager offers that.
  virtual void showInFolder(const std::string& path) = 0;
};

}  // namespace ph::platform

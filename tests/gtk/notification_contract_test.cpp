// The GTK backend's notification calls against real D-Bus peers on a
// private session bus (dbus-run-session): a notification service and a file
// manager served from this process on a connection of their own, as a
// desktop would serve them. And the engine's page notifications and
// download ends, as a web view reports them. Every wait runs the main loop
// until a condition holds or a deadline passes.
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "posted_text.h"
#include "run_until.h"

namespace ph::platform::gtk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Warnings and criticals GLib, GIO or GTK log while a test runs (every log
// message passes the one writer of the process).
std::vector<std::string>& loggedWarnings() {
  static std::vector<std::string> lines;
  return lines;
}

GLogWriterOutput recordWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
    for (gsize i = 0; i < count; ++i) {
      if (std::string(fields[i].key) == "MESSAGE")
        loggedWarnings().emplace_back(static_cast<const char*>(fields[i].value));
    }
  }
  return g_log_writer_default(level, fields, count, data);
}

struct LoggedWarnings {
  std::size_t before = loggedWarnings().size();
  std::vector<std::string> lines() const { return {loggedWarnings().begin() + long(before), loggedWarnings().end()}; }
};

// Folders of the whole run: website data, and a HOME whose desktop files
// and default applications record what they were asked to open. GIO reads
// them once per process, before the first test.
class Desktop : public ::testing::Environment {
 public:
  static fs::path root() { return root_; }
  static fs::path opened() { return root_ / "opened.txt"; }
  void SetUp() override {
    char dir[] = "/tmp/ph-gtk-notify-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    const fs::path handler = root_ / "handler.sh";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$2\" >> '" << opened().string() << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    for (const auto& [name, type] : {std::pair{"ph-open", "text/plain"}, std::pair{"ph-folder", "inode/directory"}}) {
      std::ofstream(root_ / "data/applications" / (std::string(name) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << handler.string() << " " << name
          << " %f\nMimeType=" << type << ";\n";
    }
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\ntext/plain=ph-open.desktop\ninode/directory=ph-folder.desktop\n";
    g_setenv("XDG_DATA_HOME", (root_ / "data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
    g_log_set_writer_func(recordWarnings, nullptr, nullptr);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

 private:
  static inline fs::path root_;
};
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

// ---- the desktop's services, served from here ---------------------------------------

constexpr const char* kServicesXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

struct Notify {
  std::string app, icon, summary, body, desktopEntry, imagePath;
  uint32_t replaces = 0;
  uint32_t id = 0;                                           // the one answered
  std::vector<std::pair<std::string, std::string>> actions;  // key, label
};

// A notification service and a file manager on a connection of their own.
class Services {
 public:
  explicit Services(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(g_getenv("DBUS_SESSION_BUS_ADDRESS"),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, &error);
    if (!bus_) ADD_FAILURE() << "no session bus: " << (error ? error->message : "?");
    if (error) g_error_free(error);
    info_ = g_dbus_node_info_new_for_xml(kServicesXml, nullptr);
  }
  ~Services() {
    for (guint id : owned_) g_bus_unown_name(id);
    for (guint id : objects_) g_dbus_connection_unregister_object(bus_, id);
    if (bus_) {
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_dbus_node_info_unref(info_);
  }

  // Serves org.freedesktop.Notifications; true once the name is ours.
  bool offerNotifications() { return offer(0, "/org/freedesktop/Notifications", "org.freedesktop.Notifications"); }
  bool offerFileManager() { return offer(1, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"); }

  void invokeAction(uint32_t id, const std::string& key) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  "ActionInvoked", g_variant_new("(us)", id, key.c_str()), nullptr);
  }

  std::vector<Notify> notifies;
  std::vector<uint32_t> closed;
  std::vector<std::vector<std::string>> shownItems;

 private:
  bool offer(int interface, const char* path, const char* name) {
    static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
    objects_.push_back(
        g_dbus_connection_register_object(bus_, path, info_->interfaces[interface], &vtable, this, nullptr, nullptr));
    auto* acquired = new bool(false);  // the callback may come after a time-out here
    owned_.push_back(g_bus_own_name_on_connection(
        bus_, name, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, acquired,
        [](gpointer d) { delete static_cast<bool*>(d); }));
    return runUntil([&] { return *acquired; });
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Services*>(data);
    const std::string m = method;
    if (m == "Notify") {
      Notify n;
      const gchar *app, *icon, *summary, *body;
      GVariantIter* actions;
      GVariant* hints;
      gint32 timeout;
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &n.replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      n.app = app, n.icon = icon, n.summary = summary, n.body = body;
      const gchar *key, *label;
      while (g_variant_iter_next(actions, "&s", &key) && g_variant_iter_next(actions, "&s", &label)) {
        n.actions.emplace_back(key, label);
      }
      g_variant_iter_free(actions);
      const gchar* value = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &value)) n.desktopEntry = value;
      if (g_variant_lookup(hints, "image-path", "&s", &value)) n.imagePath = value;
      g_variant_unref(hints);
      n.id = n.replaces ? n.replaces : self->nextId_++;
      self->notifies.push_back(n);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    } else if (m == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      self->closed.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (m == "GetCapabilities") {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      for (const auto& c : self->capabilities_) g_variant_builder_add(&caps, "s", c.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "contract", "ph", "1", "1.2"));
    } else if (m == "ShowItems") {
      GVariantIter* uris;
      const gchar* startup;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      std::vector<std::string> items;
      const gchar* uri;
      while (g_variant_iter_next(uris, "&s", &uri)) items.emplace_back(uri);
      g_variant_iter_free(uris);
      self->shownItems.push_back(items);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::vector<guint> owned_, objects_;
  uint32_t nextId_ = 1;
};

// One platform for the whole run, the one instance of its application id
// from the start: an application, like the client, registers once per
// process and lives as long as it.
class GtkNotifications : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (platform_) return;
    auto created = createPlatform();
    ASSERT_TRUE(created) << created.error().message;
    platform_ = created->release();
    platform_->setApplicationName("PelorinHall Contract");
    platform_->watchNotifications(
        [](const std::string& id, const std::string& action) { activations_.emplace_back(id, action); });
    ASSERT_EQ(platform_->claimInstance(kApplicationId, [] {}), InstanceRole::Primary);
  }
  void TearDown() override { windows_.clear(); }

  static constexpr const char* kApplicationId = "com.varnel.hall.contract";

  // Sends probes until one arrives with `probeBody` as the service received
  // it: the platform then knows the service and how it reads bodies. The
  // probes are gone again afterwards.
  void waitForService(Services& services, const std::string& probeBody) {
    auto arrived = [&] {
      for (const auto& n : services.notifies)
        if (n.summary == "probe" && n.body == probeBody) return true;
      return false;
    };
    ASSERT_TRUE(runUntil([&] {
      platform_->showNotification({"probe", "probe", "<p>", {}});
      return runUntil(arrived, 100ms);
    })) << "the service never got the probe";
    platform_->withdrawNotification("probe");
    ASSERT_TRUE(runUntil([&] { return !services.closed.empty(); }));
    services.notifies.clear();
    services.closed.clear();
  }

  static inline Platform* platform_ = nullptr;  // never destroyed
  static inline std::vector<std::pair<std::string, std::string>> activations_;
  std::vector<std::unique_ptr<Window>> windows_;
};

TEST_F(GtkNotifications, WithoutAServiceNothingIsSentAndNothingLogged) {
  // The run's first test: nobody has offered the service yet.
  LoggedWarnings warnings;
  Services services({"actions", "body", "body-markup"});
  platform_->showNotification({"early", "early", "nobody listens", {}});
  // Give the platform every chance to send it: the bus round trips that tell
  // it about the names are done once the service, appearing now, gets a probe.
  ASSERT_TRUE(services.offerNotifications());
  waitForService(services, "&lt;p&gt;");
  EXPECT_TRUE(services.notifies.empty());
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
}

TEST_F(GtkNotifications, ANotificationReachesTheServiceWithTheApplicationsNameAndIcon) {
  // A service that reads markup in bodies gets the body escaped; one that
  // does not gets it as written. Titles are plain text for both.
  const struct {
    std::vector<std::string> capabilities;
    std::string probe;
    std::string body;
  } cases[] = {
      {{"actions", "body", "body-markup"}, "&lt;p&gt;", "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;"},
      {{"actions", "body"}, "<p>", "<b>x</b> & \"y\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    Services services(c.capabilities);  // the service leaves again at the end
    ASSERT_TRUE(services.offerNotifications());
    waitForService(services, c.probe);
    platform_->showNotification({"n1", "Tom & Jerry <3", "<b>x</b> & \"y\"", {{"open", "打开 / Open"}}});
    ASSERT_TRUE(runUntil([&] { return !services.notifies.empty(); }));
    const Notify& n = services.notifies.front();
    EXPECT_EQ(n.app, "PelorinHall Contract");
    EXPECT_EQ(n.summary, "Tom & Jerry <3");
    EXPECT_EQ(n.body, c.body);
    EXPECT_EQ(n.desktopEntry, kApplicationId);
    EXPECT_EQ(n.imagePath, kApplicationId);
    ASSERT_EQ(n.actions.size(), 2u);
    EXPECT_EQ(n.actions[0].first, "default");
    EXPECT_EQ(n.actions[1].second, "打开 / Open");
  }
}

TEST_F(GtkNotifications, TheSameIdReplacesAndAWithdrawalClosesIt) {
  Services services({"actions", "body", "body-markup"});
  ASSERT_TRUE(services.offerNotifications());
  waitForService(services, "&lt;p&gt;");
  platform_->showNotification({"a", "first", "", {}});
  ASSERT_TRUE(runUntil([&] { return services.notifies.size() == 1; }));
  platform_->showNotification({"a", "second", "", {}});
  ASSERT_TRUE(runUntil([&] { return services.notifies.size() == 2; }));
  EXPECT_EQ(services.notifies[1].replaces, services.notifies[0].id);
  platform_->withdrawNotification("a");
  platform_->withdrawNotification("never-shown");
  ASSERT_TRUE(runUntil([&] { return !services.closed.empty(); }));
  EXPECT_EQ(services.closed, std::vector<uint32_t>{services.notifies[0].id});
}

TEST_F(GtkNotifications, TheUsersChoiceComesBackWithTheNotificationsIdAndAction) {
  Services services({"actions", "body", "body-markup"});
  ASSERT_TRUE(services.offerNotifications());
  waitForService(services, "&lt;p&gt;");
  // Desktops close a notification that was acted on: one for each action.
  const std::vector<DesktopNotification::Button> buttons = {{"open", "Open"}, {"show", "Show in folder"}};
  platform_->showNotification({"d-1", "done", "a.txt", buttons});
  platform_->showNotification({"d-2", "done", "b.txt", buttons});
  ASSERT_TRUE(runUntil([&] { return services.notifies.size() == 2; }));
  const Notify first = services.notifies[0];
  const Notify second = services.notifies[1];
  ASSERT_EQ(first.actions.size(), 3u);
  activations_.clear();
  services.invokeAction(first.id, "default");
  ASSERT_TRUE(runUntil([&] { return activations_.size() == 1; }));
  services.invokeAction(second.id, second.actions[2].first);  // "Show in folder"
  ASSERT_TRUE(runUntil([&] { return activations_.size() == 2; }));
  EXPECT_EQ(activations_, (std::vector<std::pair<std::string, std::string>>{{"d-1", ""}, {"d-2", "show"}}));
}

TEST_F(GtkNotifications, WithoutARegisteredApplicationNothingIsSent) {
  // A platform that found no session bus has no application (claimInstance
  // registered none): nothing to send through, nothing to log.
  LoggedWarnings warnings;
  auto lone = createPlatform();
  ASSERT_TRUE(lone);
  (*lone)->showNotification({"x", "x", "x", {}});
  (*lone)->withdrawNotification("x");
  EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
}

TEST_F(GtkNotifications, ShowInFolderAsksTheFileManagerElseOpensTheFolder) {
  const fs::path file = Desktop::root() / "down loads" / "a b.txt";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  fs::remove(Desktop::opened());
  Services services({});
  // No file manager on the bus: the folder opens with its default handler.
  platform_->showInFolder(file);
  ASSERT_TRUE(runUntil([&] { return readFile(Desktop::opened()).ends_with("\n"); }));
  EXPECT_EQ(readFile(Desktop::opened()), "ph-folder " + Desktop::root().string() + "/down loads\n");

  ASSERT_TRUE(services.offerFileManager());
  platform_->showInFolder(file);
  ASSERT_TRUE(runUntil([&] { return !services.shownItems.empty(); }));
  EXPECT_EQ(services.shownItems.front(),
            std::vector<std::string>{"file://" + Desktop::root().string() + "/down%20loads/a%20b.txt"});
}

TEST_F(GtkNotifications, OpenFileUsesTheFilesDefaultApplication) {
  const fs::path file = Desktop::root() / "report.txt";
  std::ofstream(file) << "text";
  fs::remove(Desktop::opened());
  platform_->openFile(file);
  ASSERT_TRUE(runUntil([&] { return readFile(Desktop::opened()).ends_with("\n"); }));
  EXPECT_EQ(readFile(Desktop::opened()), "ph-open " + file.string() + "\n");
}

// ---- page notifications and download ends, from a web view --------------------

// Pages of the scheme "contract" (origin "contract://host") may notify.
class GtkPageNotifications : public GtkNotifications {
 protected:
  WebViewOptions pageOptions(std::map<std::string, std::string> pages) {
    WebViewOptions o;
    o.label = "contract";
    o.url = "contract://host/page";
    o.dataDirectory = (Desktop::root() / "web-data").string();
    o.cacheDirectory = (Desktop::root() / "web-cache").string();
    o.notificationOrigins = {"contract://host"};
    o.messageHandlerName = "contract";
    o.onMessage = [this](ScriptMessage m) { messages_.push_back(wholeText(m)); };
    auto served = std::make_shared<std::map<std::string, std::string>>(std::move(pages));
    o.schemes.push_back({"contract", [served](SchemeRequest request, std::unique_ptr<SchemeResponder> responder) {
                           const std::string path = request.uri.substr(std::string("contract://host").size());
                           auto page = served->find(path);
                           if (page == served->end()) return;
                           responder->respond({200, {{"Content-Type", "text/html"}}, page->second});
                         }});
    return o;
  }

  WebView& open(const WebViewOptions& options) {
    WindowOptions w;
    w.title = "contract";
    w.innerSize = {480, 320};
    auto created = platform_->createWindow(w, {}, &options);
    EXPECT_TRUE(created) << created.error().message;
    if (!created) std::abort();
    windows_.push_back(std::move(*created));
    return *windows_.back()->webView();
  }

  bool posted(const std::string& message) {
    return runUntil([&] {
      for (const auto& m : messages_)
        if (m == message) return true;
      return false;
    });
  }

  std::vector<std::string> messages_;
};

constexpr const char* kNotifyingPage = R"(<script>
  const post = (m) => window.webkit.messageHandlers.contract.postMessage(m);
  post('permission ' + Notification.permission);
  window.made = {};
  window.make = (title, tag) => {
    const n = new Notification(title, {body: title + ' body', tag});
    made[title] = n;
    for (const type of ['show', 'click', 'close', 'error']) n.addEventListener(type, () => post(type + ' ' + title));
  };
  make('first', 'a');
  make('refused', '');
</script>)";

TEST_F(GtkPageNotifications, APageNotificationIsHandedToTheHostAndAnsweredBack) {
  std::vector<PageNotification> handed;
  std::vector<uint64_t> closedIds;
  std::vector<PermissionRequest::Kind> asked;
  WebViewOptions options = pageOptions({{"/page", kNotifyingPage}});
  options.onNotification = [&](const PageNotification& n) {
    handed.push_back(n);
    return n.title != "refused";
  };
  options.onNotificationClosed = [&](uint64_t id) { closedIds.push_back(id); };
  options.allowPermission = [&](const PermissionRequest& r) {
    asked.push_back(r.kind);
    return true;
  };
  WebView& view = open(options);

  ASSERT_TRUE(posted("permission granted"));  // at the page's first line
  ASSERT_TRUE(runUntil([&] { return handed.size() == 2; }));
  EXPECT_EQ(handed[0].title, "first");
  EXPECT_EQ(handed[0].body, "first body");
  EXPECT_EQ(handed[0].tag, "a");
  EXPECT_EQ(handed[0].documentUrl, "contract://host/page");
  EXPECT_EQ(handed[1].tag, "");
  // Refused: the page sees it close at once.
  ASSERT_TRUE(posted("close refused"));

  view.notificationClicked(handed[0].id);
  ASSERT_TRUE(posted("click first"));
  view.closeNotification(handed[0].id);
  ASSERT_TRUE(posted("close first"));
  view.notificationClicked(handed[0].id);  // gone: nothing happens
  view.closeNotification(987654);

  // The page's own close() is reported; the host's was not.
  view.evaluateScript("make('second', 'b'); made.second.addEventListener('show', () => made.second.close());");
  ASSERT_TRUE(runUntil([&] { return handed.size() == 3 && !closedIds.empty(); }));
  EXPECT_EQ(closedIds, std::vector<uint64_t>{handed[2].id});

  // A request of the main frame is the host's to answer.
  view.evaluateScript("Notification.requestPermission().then((p) => post('requested ' + p));");
  ASSERT_TRUE(posted("requested granted"));
  EXPECT_EQ(asked, std::vector<PermissionRequest::Kind>{PermissionRequest::Kind::Notifications});
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), "click first"), 1);
}

TEST_F(GtkPageNotifications, ADownloadsEndIsReported) {
  const fs::path folder = Desktop::root() / "downloads";
  fs::create_directories(folder);
  const struct {
    fs::path destination;
    DownloadEnd::Kind kind;
  } cases[] = {
      {folder / "file.txt", DownloadEnd::Kind::Finished},
      // (The engine cancels it, as it says: "Load request cancelled".)
      {Desktop::root() / "no such folder" / "file.txt", DownloadEnd::Kind::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination.string());
    std::vector<DownloadEnd> ends;
    messages_.clear();
    // A download the page makes itself (a custom scheme's response does not
    // become a download in this engine).
    WebViewOptions options =
        pageOptions({{"/page",
                      "<a id=d download='file.txt'>file</a><script>"
                      "document.getElementById('d').href = URL.createObjectURL(new Blob(['downloaded bytes']));"
                      "window.webkit.messageHandlers.contract.postMessage('ready')</script>"}});
    int asked = 0;
    options.downloadDestination = [&](const std::string&) {
      ++asked;
      return std::optional<std::string>(c.destination);
    };
    options.onDownloadEnded = [&](const DownloadEnd& end) { ends.push_back(end); };
    WebView& view = open(options);
    ASSERT_TRUE(posted("ready"));
    view.evaluateScript("document.getElementById('d').click()");
    ASSERT_TRUE(runUntil([&] { return !ends.empty(); })) << "destination asked " << asked << " times";
    EXPECT_EQ(ends.front().kind, c.kind) << ends.front().detail;
    EXPECT_EQ(ends.front().path, c.destination.string());
    if (c.kind == DownloadEnd::Kind::Finished) {
      EXPECT_EQ(readFile(c.destination), "downloaded bytes");
      EXPECT_EQ(ends.front().detail, "");
    } else {
      EXPECT_NE(ends.front().detail, "");
    }
    EXPECT_EQ(ends.size(), 1u);
    windows_.clear();
  }
}

}  // namespace
}  // namespace ph::platform::gtk

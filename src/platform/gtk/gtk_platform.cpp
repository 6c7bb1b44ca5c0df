// Main loop, cross-thread posting, menu bar and About dialog on GTK 3.
#include "platform/gtk/gtk_platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/startup_timeline.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/gtk_notifications.h"
#include "web/log_line.h"

namespace ph::platform::gtk {

namespace {

GtkPlatformImpl* gPlatform = nullptr;  // the one platform of the process

struct PostedTask {
  std::function<void()> task;
};

gboolean runPosted(gpointer data) {
  std::unique_ptr<PostedTask> posted(static_cast<PostedTask*>(data));
  guarded(posted->task);
  return G_SOURCE_REMOVE;
}

// Keeps a menu entry's action alive as long as its GtkMenuItem.
struct EntryAction {
  std::function<void()> activate;
};

// Start-up frees much of what it allocates (the theme's style sheets while
// they are parsed, the engine's set-up, building the windows), and the C
// library keeps those heap pages for reuse. Once the first page has loaded
// and the loop has nothing more urgent to do, they go back to the system:
// not before, where the walk over the heap would take the CPU from the web
// process loading the page.
gboolean releaseFreedHeap(gpointer) {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  return G_SOURCE_REMOVE;
}

void activateEntry(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<EntryAction*>(data);
  if (action->activate) guarded(action->activate);
}

void freeEntryAction(gpointer data, GClosure*) { delete static_cast<EntryAction*>(data); }

GtkWidget* buildMenuBar(const std::vector<MenuSection>& menu, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& section : menu) {
    GtkWidget* top = gtk_menu_item_new_with_label(section.title.c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    // An empty GtkMenu still pops up, as a blank rectangle: a section with
    // nothing in it gets none.
    gtk_widget_set_sensitive(top, section.enabled && !section.entries.empty());
    if (section.entries.empty()) continue;
    GtkWidget* sub = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& entry : section.entries) {
      GtkWidget* item;
      if (entry.separator) {
        item = gtk_separator_menu_item_new();
      } else {
        item = gtk_menu_item_new_with_label(entry.label.c_str());
        g_signal_connect_data(item, "activate", G_CALLBACK(activateEntry), new EntryAction{entry.activate},
                              freeEntryAction, GConnectFlags(0));
        if (!entry.accelerator.empty()) {
          guint key = 0;
          GdkModifierType mods = GdkModifierType(0);
          gtk_accelerator_parse(entry.accelerator.c_str(), &key, &mods);
          if (key != 0) {
            if (entry.acceleratorShownOnly) {
              // Shown beside the label, performed by the web view itself.
              GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
              if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
            } else {
              gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
            }
          }
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(sub), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), sub);
  }
  return bar;
}

void onActivate(GApplication*, gpointer data) {
  auto* activate = static_cast<std::function<void()>*>(data);
  if (*activate) guarded(*activate);
}

void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* watchers = static_cast<std::vector<std::function<void(bool)>>*>(data);
  auto copy = *watchers;  // a watcher may add another
  for (auto& watcher : copy) guarded([&] { watcher(available); });
}

void onLaunched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> url(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    // Nothing opened; the page stays as it was. One line tells why.
    web::writeLogLine("PelorinHall: cannot open " + web::escapeLogText(*url) +
                      " with the desktop's handler: " + web::escapeLogText(error ? error->message : "unknown error"));
    if (error) g_error_free(error);
  }
  (void)source;
}

}  // namespace

void pageLoadEnded() {
  static bool released = false;
  if (released) return;
  released = true;
  g_idle_add_full(G_PRIORITY_LOW, releaseFreedHeap, nullptr, nullptr);
}

bool sessionBusAvailable() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  bool exists = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return exists;
}

void reportFailure(const std::string& message) noexcept {
  try {
    if (gPlatform) {
      gPlatform->failed(message);
      return;
    }
  } catch (...) {
  }
  web::writeLogLine(message);
}

struct GtkPlatformImpl::Timer {
  GtkPlatformImpl* owner;
  TimerId id;
  guint source = 0;
  std::function<void()> fire;

  static gboolean run(gpointer data) {
    auto* timer = static_cast<Timer*>(data);
    timer->owner->timers_.erase(timer->id);
    std::unique_ptr<Timer> owned(timer);
    guarded(owned->fire);
    return G_SOURCE_REMOVE;
  }
};

GtkPlatformImpl::GtkPlatformImpl() : mainThread_(std::this_thread::get_id()) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  gPlatform = this;
}

GtkPlatformImpl::~GtkPlatformImpl() {
  gPlatform = nullptr;
  notifications_.reset();
  for (auto& [id, timer] : timers_) {
    g_source_remove(timer->source);
    delete timer;
  }
  if (networkHandler_) g_signal_handler_disconnect(g_network_monitor_get_default(), networkHandler_);
  if (application_) {
    g_signal_handlers_disconnect_by_data(application_, &activate_);
    g_object_unref(application_);
  }
  if (sessionBus_) g_object_unref(sessionBus_);
  g_main_loop_unref(loop_);
}

void GtkPlatformImpl::failed(const std::string& message) {
  if (callbacks_.failed) {
    callbacks_.failed(message);
  } else {
    web::writeLogLine(message);
  }
}

void GtkPlatformImpl::postToMain(std::function<void()> task) {
  // g_idle_add is thread-safe and always deferred, also on the main thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new PostedTask{std::move(task)}, nullptr);
}

void GtkPlatformImpl::run(LoopCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  // "launched" is the first pass of the loop, "ready" the pass after it.
  postToMain([this] {
    if (callbacks_.launched) callbacks_.launched();
    postToMain([this] {
      if (callbacks_.ready) callbacks_.ready();
    });
  });
  timeline::mark("loop");
  g_main_loop_run(loop_);
}

void GtkPlatformImpl::quit() { g_main_loop_quit(loop_); }

Result<std::unique_ptr<Window>> GtkPlatformImpl::createWindow(const WindowOptions& options, WindowCallbacks callbacks,
                                                              const WebViewOptions* webView) {
  // The engine first: its web and network processes start up while the
  // window is made, themed and mapped, which takes the main thread a while.
  std::unique_ptr<GtkWebViewImpl> view;
  if (webView) {
    view = std::make_unique<GtkWebViewImpl>(*webView);
    view->load();
  }
  auto window = std::make_unique<GtkWindowImpl>(*this, options, std::move(callbacks));
  if (!window->window()) return fail("failed to create window");
  windows_.push_back(window.get());
  attachMenuBar(*window);
  if (view) window->adoptWebView(std::move(view));
  return std::unique_ptr<Window>(std::move(window));
}

void GtkPlatformImpl::setMenuBar(std::vector<MenuSection> menu) {
  menu_ = std::move(menu);
  for (auto* window : windows_) attachMenuBar(*window);
}

void GtkPlatformImpl::attachMenuBar(GtkWindowImpl& window) {
  if (menu_.empty()) {
    window.setMenuBar(nullptr, nullptr);
    return;
  }
  GtkAccelGroup* accel = gtk_accel_group_new();
  window.setMenuBar(buildMenuBar(menu_, accel), accel);
}

void GtkPlatformImpl::forgetWindow(GtkWindowImpl* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void GtkPlatformImpl::showAbout(const AboutInfo& info) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(dialog);
  if (info.name) gtk_about_dialog_set_program_name(about, info.name->c_str());
  if (info.version) gtk_about_dialog_set_version(about, info.version->c_str());
  if (info.copyright) gtk_about_dialog_set_copyright(about, info.copyright->c_str());
  if (info.comments) gtk_about_dialog_set_comments(about, info.comments->c_str());
  if (info.website) gtk_about_dialog_set_website(about, info.website->c_str());
  if (!info.authors.empty()) {
    std::vector<const char*> authors;
    for (const auto& a : info.authors) authors.push_back(a.c_str());
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(about, authors.data());
  }
  if (!windows_.empty()) {
    GtkWindow* parent = GTK_WINDOW(windows_.front()->window());
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // The application's icon, as a standard About panel shows it; without a
    // logo GTK draws its "image missing" placeholder.
    if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_about_dialog_set_logo(about, icon);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

bool GtkPlatformImpl::webViewRuntimeAvailable() const {
  // The engine is linked into the program; a version of 0 would mean no runtime.
  return webkit_get_major_version() > 0;
}

InstanceRole GtkPlatformImpl::claimInstance(const std::string& applicationId, std::function<void()> activate) {
  // The identifier also names the program to the desktop: the window class
  // (the desktop entry's StartupWMClass) and the Wayland application id.
  g_set_prgname(applicationId.c_str());
  gdk_set_program_class(applicationId.c_str());
  if (!g_application_id_is_valid(applicationId.c_str())) return InstanceRole::Primary;
  // Without a session bus there is nobody to hand over to: GLib would spawn
  // dbus-launch to start one (a process, and a daemon left behind where it
  // succeeds). The website data lock covers that case.
  if (!sessionBusAvailable()) return InstanceRole::Primary;
  activate_ = std::move(activate);
  application_ = g_application_new(applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application_, "activate", G_CALLBACK(onActivate), &activate_);
  // One round trip on the session bus; without a bus GApplication goes on as
  // the only instance it can know of (the website data lock covers that).
  GError* error = nullptr;
  if (!g_application_register(application_, nullptr, &error)) {
    web::writeLogLine("PelorinHall: cannot register on the session bus: " +
                      web::escapeLogText(error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return InstanceRole::Primary;
  }
  if (!g_application_get_is_remote(application_)) {
    notifications_ = std::make_unique<NotificationService>(application_, notificationActivated_);
    return InstanceRole::Primary;
  }
  g_application_activate(application_);
  if (GDBusConnection* bus = g_application_get_dbus_connection(application_))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return InstanceRole::Forwarded;
}

Result<void> GtkPlatformImpl::lockWebsiteData(const std::string& directory) {
  g_mkdir_with_parents(directory.c_str(), 0700);
  std::string path = directory + "/instance.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Without a lock file (a read-only folder) there is nothing to guard with.
  if (fd < 0) return {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    char holder[32] = {};
    ssize_t n = pread(fd, holder, sizeof holder - 1, 0);
    close(fd);
    std::string pid = n > 0 ? std::string(holder, size_t(n)) : std::string();
    pid.erase(std::remove_if(pid.begin(), pid.end(), [](char c) { return c < '0' || c > '9'; }), pid.end());
    if (error != EWOULDBLOCK) return {};
    return fail("its website data in " + directory + " is in use by " +
                (pid.empty() ? std::string("another process") : "process " + pid));
  }
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
  dataLock_ = fd;  // held until the process ends
  return {};
}

TimerId GtkPlatformImpl::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto* timer = new Timer{this, nextTimer_++, 0, std::move(fire)};
  guint ms = guint(std::clamp<long long>(delay.count(), 0, G_MAXUINT));
  timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, Timer::run, timer, nullptr);
  timers_[timer->id] = timer;
  return timer->id;
}

void GtkPlatformImpl::cancelTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_remove(it->second->source);
  delete it->second;
  timers_.erase(it);
}

void GtkPlatformImpl::watchNetwork(std::function<void(bool available)> changed) {
  networkWatchers_.push_back(std::move(changed));
  if (!networkHandler_) {
    networkHandler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(onNetworkChanged),
                                       &networkWatchers_);
  }
}

void GtkPlatformImpl::openExternal(const std::string& url) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr, onLaunched,
                                          new std::string(url));
  g_object_unref(context);
}

std::optional<std::string> GtkPlatformImpl::userDownloadDirectory() const {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!folder || !*folder) return std::nullopt;
  return std::string(folder);
}

void GtkPlatformImpl::setApplicationName(const std::string& name) {
  // GLib takes the name once per process (it warns on a second time).
  static bool named = false;
  if (named) return;
  named = true;
  g_set_application_name(name.c_str());
}

void GtkPlatformImpl::showNotification(const DesktopNotification& notification) {
  if (notifications_) notifications_->show(notification);
}

void GtkPlatformImpl::withdrawNotification(const std::string& id) {
  if (notifications_) notifications_->withdraw(id);
}

void GtkPlatformImpl::watchNotifications(std::function<void(const std::string&, const std::string&)> activated) {
  notificationActivated_ = std::move(activated);
}

Result<std::unique_ptr<Platform>> createPlatform() {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open display");
  return std::unique_ptr<Platform>(std::make_unique<GtkPlatformImpl>());
}

}  // namespace ph::platform::gtk

// Page notifications (WebKitNotification) and the application's desktop
// notifications (GNotification).
#include "platform/gtk/gtk_notifications.h"

#include <cstring>
#include <utility>

namespace ph::platform::gtk {

namespace {

// The action map takes this name bare, while send() puts "app." in front to name the action inside
// a notification. Both are built from this one constant, so a click finds the action that the
// constructor registered.
constexpr const char* kActionName = "notification";  // "app.notification", target (id, action)
constexpr const char* kFreedesktopName = "org.freedesktop.Notifications";
constexpr const char* kGtkName = "org.gtk.Notifications";

// Turns a null string into an empty one, since the results go into std::string fields and a
// std::string must not be built from null.
const char* text(const gchar* s) { return s ? s : ""; }

// ---- which origins may notify ------------------------------------------------

void onInitializeNotificationPermissions(WebKitWebContext* context, gpointer data) {
  // The handler's own copy of the origins, made in connectNotificationPermissions and freed with
  // the connection, so the caller's vector may be gone by the time the engine asks.
  const auto* origins = static_cast<const std::vector<std::string>*>(data);
  GList* allowed = nullptr;
  for (const auto& origin : *origins)
    allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
  // The last argument is the list of refused origins. None is given, so an origin missing from the
  // allowed list is not thereby denied.
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // The call takes over neither the list nor its elements, so both the nodes and the origin
  // references are released here.
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// ---- a web view's page notifications -------------------------------------------

gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  // The result of shown() can be dropped: a notification the host refused has already been closed
  // there, and the signal counts as handled either way.
  static_cast<PageNotifications*>(data)->shown(notification);
  return TRUE;  // never the engine's own desktop notification
}

void onNotificationClosed(WebKitNotification* notification, gpointer data) {
  static_cast<PageNotifications*>(data)->closed(notification);
}

// A new document, or no document at all: the engine keeps the old one's
// notifications alive (a reload in the same web process closes none).
void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only the commit counts. Until then the old document is still in place, and a load that fails
  // earlier must leave its notifications usable.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageNotifications*>(data)->forgetAll();
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<PageNotifications*>(data)->forgetAll();
}

// ---- the desktop's notification services ---------------------------------------------

using Services = NotificationService::Services;

// What one watched bus name needs in its callbacks: the shared state to update, and which of the
// two owner flags it stands for. The state is shared rather than reached through the service, so
// callbacks never need the service object itself.
struct NameWatch {
  std::shared_ptr<Services> services;
  bool gtk;
};

// The data is a heap-allocated shared_ptr that this callback must free; the unique_ptr does so on
// every return path. Holding a share keeps the state valid even if the service was destroyed while
// the call was under way.
void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Services>> services(static_cast<std::shared_ptr<Services>*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;  // keeps the usual answer: markup is read
  GVariantIter* capabilities = nullptr;
  const gchar* capability = nullptr;
  bool markup = false;
  g_variant_get(reply, "(as)", &capabilities);
  // "&s" borrows each string from the reply, so nothing is freed per turn, and the strings must
  // not be used once the reply is released.
  while (g_variant_iter_loop(capabilities, "&s", &capability)) {
    if (std::strcmp(capability, "body-markup") == 0) markup = true;
  }
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  (*services)->bodyMarkup = markup;
}

// Runs again whenever the name gets an owner, so a notification service that is replaced by
// another is asked anew for its capabilities. For the GTK name, being owned is all that matters.
void onNameAppeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  auto* watch = static_cast<NameWatch*>(data);
  if (watch->gtk) {
    watch->services->gtkOwned = true;
    return;
  }
  watch->services->freedesktopOwned = true;
  // Bodies are markup for services that say so: a plain text must then be
  // escaped to be shown as written.
  g_dbus_connection_call(bus, kFreedesktopName, "/org/freedesktop/Notifications", kFreedesktopName, "GetCapabilities",
                         nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
                         onCapabilities, new std::shared_ptr<Services>(watch->services));
}

// GIO also calls this at the start of a watch if the name has no owner. Only the owner flag
// changes; whether the bus can start the service is kept separately and still holds.
void onNameVanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* watch = static_cast<NameWatch*>(data);
  (watch->gtk ? watch->services->gtkOwned : watch->services->freedesktopOwned) = false;
}

// Returns the id that the destructor hands to g_bus_unwatch_name. The NameWatch belongs to the
// watch and is deleted by its destroy function, not by the caller.
guint watchName(GDBusConnection* bus, const char* name, const std::shared_ptr<Services>& services, bool gtk) {
  return g_bus_watch_name_on_connection(bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, onNameAppeared, onNameVanished,
                                        new NameWatch{services, gtk},
                                        [](gpointer data) { delete static_cast<NameWatch*>(data); });
}

// A service the bus starts on the first call counts as there.
void onActivatableNames(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Services>> services(static_cast<std::shared_ptr<Services>*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // On an error the flag stays as it was, and show() then goes by the owner flags.
  if (!reply) return;
  GVariantIter* names = nullptr;
  const gchar* name = nullptr;
  g_variant_get(reply, "(as)", &names);
  while (g_variant_iter_loop(names, "&s", &name)) {
    if (std::strcmp(name, kFreedesktopName) == 0) (*services)->freedesktopActivatable = true;
  }
  g_variant_iter_free(names);
  g_variant_unref(reply);
}

// Receives the target that send() attached: the notification's id and the chosen button's action.
// The action is empty when the notification itself was clicked, as for ("mail-7", "").
void onNotificationAction(GSimpleAction*, GVariant* parameter, gpointer data) {
  const auto* activated = static_cast<const NotificationService::Activated*>(data);
  if (!parameter || !*activated) return;
  const gchar* id = nullptr;
  const gchar* action = nullptr;
  g_variant_get(parameter, "(&s&s)", &id, &action);
  guarded([&] { (*activated)(id, action); });
}

}  // namespace

// Gives the signal handler its own copy of the origins, deleted when the handler is disconnected
// or the context goes. With no origins nothing is connected, and the engine's usual permission
// handling stays.
void connectNotificationPermissions(WebKitWebContext* context, const std::vector<std::string>& origins) {
  if (origins.empty()) return;
  g_signal_connect_data(
      context, "initialize-notification-permissions", G_CALLBACK(onInitializeNotificationPermissions),
      new std::vector<std::string>(origins),
      [](gpointer data, GClosure*) { delete static_cast<std::vector<std::string>*>(data); }, GConnectFlags(0));
}

// ---- PageNotifications ---------------------------------------------------------------

PageNotifications::PageNotifications(GtkWebViewImpl& view) : view_(view) {
  // All three handlers carry this object as their data, which is how the destructor finds and
  // removes them in one call.
  g_signal_connect(view_.view(), "show-notification", G_CALLBACK(onShowNotification), this);
  g_signal_connect(view_.view(), "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_.view(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
}

PageNotifications::~PageNotifications() {
  // The handlers go first, so no signal can add or drop entries while the rest is released. The
  // web view must still exist here.
  g_signal_handlers_disconnect_by_data(view_.view(), this);
  forgetAll();
}

// Offers the notification to the host and keeps it only if the host takes it. With no host handler
// it counts as refused. The "closed" handler is connected only after acceptance, so closing a
// refused one reports nothing to the host.
bool PageNotifications::shown(WebKitNotification* notification) {
  const WebViewOptions& options = view_.options();
  PageNotification page{webkit_notification_get_id(notification), text(webkit_notification_get_title(notification)),
                        text(webkit_notification_get_body(notification)),
                        text(webkit_notification_get_tag(notification)), view_.committedUrl()};
  const bool taken = options.onNotification && guardedOr(false, [&] { return options.onNotification(page); });
  if (!taken) {
    webkit_notification_close(notification);  // the page sees it close at once
    return false;
  }
  // An id shown again drops the earlier entry first. Without this the old reference would leak,
  // and the same object shown twice would have two "closed" handlers and report its end twice.
  if (auto old = live_.find(page.id); old != live_.end()) forget(old->second);
  // This reference belongs to the map and is given back in forget() or forgetAll().
  live_[page.id] = WEBKIT_NOTIFICATION(g_object_ref(notification));
  g_signal_connect(notification, "closed", G_CALLBACK(onNotificationClosed), this);
  return true;
}

void PageNotifications::closed(WebKitNotification* notification) {
  // Read before forget(), which gives up the map's reference. The host is told last, so if it
  // calls close() with this id from its handler, the id is no longer found and nothing happens
  // twice.
  const uint64_t id = webkit_notification_get_id(notification);
  forget(notification);
  const WebViewOptions& options = view_.options();
  if (options.onNotificationClosed) guarded([&] { options.onNotificationClosed(id); });
}

void PageNotifications::forget(WebKitNotification* notification) {
  auto it = live_.find(webkit_notification_get_id(notification));
  // The object is compared as well as the id: a late call for an object that has been replaced
  // must not remove its successor under the same id.
  if (it == live_.end() || it->second != notification) return;
  live_.erase(it);
  g_signal_handlers_disconnect_by_data(notification, this);
  g_object_unref(notification);
}

// Lets go of every notification without telling the host or closing them. The map is emptied
// before the first release, so anything that runs during the loop sees no half-released entries.
void PageNotifications::forgetAll() {
  auto live = std::exchange(live_, {});
  for (auto& [id, notification] : live) {
    g_signal_handlers_disconnect_by_data(notification, this);
    g_object_unref(notification);
  }
}

// An id that is no longer live is ignored: a desktop notification can outlast the document that
// showed it.
void PageNotifications::clicked(uint64_t id) {
  if (auto it = live_.find(id); it != live_.end()) webkit_notification_clicked(it->second);
}

void PageNotifications::close(uint64_t id) {
  auto it = live_.find(id);
  if (it == live_.end()) return;
  // Forgotten first: the host closed it, and needs no report of that.
  WebKitNotification* notification = WEBKIT_NOTIFICATION(g_object_ref(it->second));
  // The extra reference taken above keeps the object alive for the close call, because forget()
  // releases the map's. It also disconnects the "closed" handler, which is what keeps the close
  // from being reported.
  forget(notification);
  webkit_notification_close(notification);
  g_object_unref(notification);
}

void GtkWebViewImpl::notificationClicked(uint64_t id) { notifications_->clicked(id); }

void GtkWebViewImpl::closeNotification(uint64_t id) { notifications_->close(id); }

// ---- NotificationService --------------------------------------------------------------

NotificationService::NotificationService(GApplication* application, const Activated& activated)
    : application_(G_APPLICATION(g_object_ref(application))),
      action_(g_simple_action_new(kActionName, G_VARIANT_TYPE("(ss)"))),
      activated_(&activated),
      services_(std::make_shared<Services>()),
      self_(std::make_shared<NotificationService*>(this)) {
  // The handler is given the caller's Activated itself, not a copy, so that object must outlive
  // this service.
  g_signal_connect(action_, "activate", G_CALLBACK(onNotificationAction), const_cast<Activated*>(activated_));
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(action_));
  GDBusConnection* bus = g_application_get_dbus_connection(application_);
  // An application has a connection only once it is registered. Without one nothing is watched,
  // and the flags that show() tests are never set from here.
  if (!bus) return;
  gtkWatch_ = watchName(bus, kGtkName, services_, true);
  freedesktopWatch_ = watchName(bus, kFreedesktopName, services_, false);
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         onActivatableNames, new std::shared_ptr<Services>(services_));
}

NotificationService::~NotificationService() {
  *self_ = nullptr;
  // An id of zero means no watch was made, as when the constructor found no bus.
  if (gtkWatch_) g_bus_unwatch_name(gtkWatch_);
  if (freedesktopWatch_) g_bus_unwatch_name(freedesktopWatch_);
  g_action_map_remove_action(G_ACTION_MAP(application_), kActionName);
  // The action is reference-counted and may outlive this object, so the handler is removed
  // explicitly before our reference goes.
  g_signal_handlers_disconnect_by_func(action_, reinterpret_cast<gpointer>(onNotificationAction),
                                       const_cast<Activated*>(activated_));
  g_object_unref(action_);
  g_object_unref(application_);
}

// Drops the notification if no service is there to show it. Otherwise at most one send per id is
// awaiting its answer, and only the newest follower is kept: show A, B and C quickly under one id,
// and A is sent, C overwrites B, and C goes out when A is answered. A show during the wait also
// cancels a withdrawal requested before it.
void NotificationService::show(const DesktopNotification& notification) {
  const Services& services = *services_;
  if (!services.gtkOwned && !services.freedesktopOwned && !services.freedesktopActivatable) return;
  Entry& entry = entries_[notification.id];
  if (!entry.answered) {
    entry.next = notification;
    entry.withdrawNext = false;
    return;
  }
  send(notification);
}

namespace {

void onAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::pair<std::weak_ptr<NotificationService*>, std::string>> waiting(
      static_cast<std::pair<std::weak_ptr<NotificationService*>, std::string>*>(data));
  // An error answers too: the Notify before it has had its answer.
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
    g_variant_unref(reply);
  // The lock fails once the service has released its pointer, and the inner pointer is null once
  // its destructor has begun. Either way the late answer is dropped.
  auto self = waiting->first.lock();
  if (self && *self) (*self)->answered(waiting->second);
}

}  // namespace

// Sends at once; callers make sure that no earlier send of this id is still unanswered. Reusing
// the id makes the new notification replace the old one.
void NotificationService::send(const DesktopNotification& notification) {
  const Services& services = *services_;
  GNotification* n = g_notification_new(notification.title.c_str());
  // GNotification's body is plain text, and GNOME Shell shows it so; GLib
  // hands it to a freedesktop service unchanged, where it is markup.
  if (!services.gtkOwned && services.bodyMarkup) {
    // A body of "1 < 2" goes out as "1 &lt; 2", which a markup-reading service shows as "1 < 2"
    // again.
    gchar* escaped = g_markup_escape_text(notification.body.c_str(), -1);
    g_notification_set_body(n, escaped);
    g_free(escaped);
  } else {
    g_notification_set_body(n, notification.body.c_str());
  }
  // The icon of the desktop entry, which is named by the application id.
  GIcon* icon = g_themed_icon_new(g_application_get_application_id(application_));
  g_notification_set_icon(n, icon);
  g_object_unref(icon);
  const std::string action = std::string("app.") + kActionName;
  g_notification_set_default_action_and_target_value(n, action.c_str(),
                                                     g_variant_new("(ss)", notification.id.c_str(), ""));
  for (const auto& button : notification.buttons) {
    g_notification_add_button_with_target_value(n, button.label.c_str(), action.c_str(),
                                                g_variant_new("(ss)", notification.id.c_str(), button.action.c_str()));
  }
  g_application_send_notification(application_, notification.id.c_str(), n);
  g_object_unref(n);
  Entry& entry = entries_[notification.id];
  GDBusConnection* bus = g_application_get_dbus_connection(application_);
  // The entry is left as it is, so the next show() of this id is not held back by this one.
  if (services.gtkOwned || !bus) return;  // GNOME Shell's interface names notifications by our ids
  // The service answers in the order it was asked.
  entry.answered = false;
  // The reply itself is of no interest: this call follows the notification on the same connection,
  // so its answer means the notification has been dealt with. Only then does GLib know the
  // service's own number for it, which replacing or withdrawing needs. A timeout also reaches
  // onAnswered, so an entry does not wait forever.
  g_dbus_connection_call(bus, kFreedesktopName, "/org/freedesktop/Notifications", kFreedesktopName,
                         "GetServerInformation", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onAnswered,
                         new std::pair<std::weak_ptr<NotificationService*>, std::string>(self_, notification.id));
}

void NotificationService::answered(const std::string& id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& entry = it->second;
  // Set before anything else, because withdraw() would otherwise only postpone itself again. A
  // pending withdrawal goes before a pending notification.
  entry.answered = true;
  if (entry.withdrawNext) {
    withdraw(id);
  } else if (entry.next) {
    // Moved out and cleared before sending, since send() marks the entry as waiting again and the
    // next answer would otherwise repeat the same notification.
    DesktopNotification next = std::move(*entry.next);
    entry.next.reset();
    send(next);
  }
}

// Ids without an entry are ignored. While a send is unanswered, the withdrawal is only noted and
// any queued successor dropped; answered() then calls this again to carry it out.
void NotificationService::withdraw(const std::string& id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (!it->second.answered) {
    it->second.withdrawNext = true;
    it->second.next.reset();
    return;
  }
  // The id is still read after this erase, so callers must not pass a reference to the map's own
  // key.
  entries_.erase(it);
  g_application_withdraw_notification(application_, id.c_str());
}

}  // namespace ph::platform::gtk

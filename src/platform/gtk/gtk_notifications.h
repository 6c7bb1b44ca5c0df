// Notifications in the GTK backend: which origins the engine lets notify,
// the notifications a web view's pages make (WebKitNotification), and the
// application's notifications on the desktop (GNotification).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_internal.h"

namespace ph::platform::gtk {

// Has `context` tell every web process it starts that documents of
// `origins` may notify, before any page runs. Pages of other origins read
// "default" and the engine shows nothing of theirs.
void connectNotificationPermissions(WebKitWebContext* context, const std::vector<std::string>& origins);

// The notifications a web view's pages have shown, until the page or the
// host closes them or their document goes away. The engine's own desktop
// notification never runs: the host decides, and the platform shows.
class PageNotifications {
 public:
  explicit PageNotifications(GtkWebViewImpl& view);
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  void clicked(uint64_t id);
  void close(uint64_t id);

  // Signal handlers.
  bool shown(WebKitNotification* notification);
  void closed(WebKitNotification* notification);
  void forgetAll();

 private:
  void forget(WebKitNotification* notification);

  GtkWebViewImpl& view_;
  std::map<uint64_t, WebKitNotification*> live_;  // one reference each
};

// The application's notifications, sent as GNotification through its
// registered GApplication: GLib hands them to the desktop's service
// (org.gtk.Notifications under GNOME Shell, org.freedesktop.Notifications
// elsewhere). Nothing is sent while neither name has an owner or can be
// started, so that GLib has no failure to report.
class NotificationService {
 public:
  using Activated = std::function<void(const std::string& id, const std::string& action)>;
  // `application` is registered on the session bus; `activated` outlives
  // the service.
  NotificationService(GApplication* application, const Activated& activated);
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  void show(const DesktopNotification& notification);
  void withdraw(const std::string& id);
  // The service has answered the Notify of `id` (see Entry).
  void answered(const std::string& id);

  // What is known of the desktop's notification services (from the bus).
  struct Services {
    bool gtkOwned = false;  // org.gtk.Notifications (GNOME Shell)
    bool freedesktopOwned = false;
    bool freedesktopActivatable = false;
    bool bodyMarkup = true;  // the freedesktop service reads markup in bodies
  };

 private:
  // GLib's freedesktop path knows which notification on the desktop an id
  // stands for only once the service has answered the Notify call that
  // showed it: a replacement sent before is shown beside it, a withdrawal
  // before leaves it on the desktop. So after each such send the service is
  // asked a question of its own, answered after that Notify; until the
  // answer is in, the latest replacement or withdrawal of the id waits.
  struct Entry {
    bool answered = true;
    std::optional<DesktopNotification> next;  // waiting replacement
    bool withdrawNext = false;                // waiting withdrawal
  };
  void send(const DesktopNotification& notification);

  GApplication* application_;
  GSimpleAction* action_;
  const Activated* activated_;
  std::shared_ptr<Services> services_;
  guint gtkWatch_ = 0;
  guint freedesktopWatch_ = 0;
  std::map<std::string, Entry> entries_;        // ids on the desktop
  std::shared_ptr<NotificationService*> self_;  // answers find the service through it
};

}  // namespace ph::platform::gtk

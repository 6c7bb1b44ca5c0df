// Desktop notifications of the application: those its pages make (Web
// Notifications) and the client's own notices (downloads). Decides what
// reaches the desktop and for how long:
//   - only notifications of the application's own pages (the engine shows
//     none of other origins' frames; a page of another origin in the window
//     gets none shown either);
//   - a handful at a time, the oldest withdrawn for a new one, at a bounded
//     rate, so that a page cannot flood the desktop;
//   - a newer notification of a page with the same tag replaces the older
//     one in place; a page's close() withdraws it; the notifications of a
//     document that went away (navigation, reload, crash) are withdrawn;
//   - a click on a page's notification brings its window forward and fires
//     the page's click event.
// Titles and bodies are cleaned first (notification_text.h).
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/window_registry.h"
#include "platform/platform.h"

namespace ph::host {

struct NotificationLimits {
  // Shown at once; a new one withdraws the oldest (whose page learns it
  // closed).
  std::size_t maxShown = 5;
  // Sent to the desktop in a burst; after it, one more per `interval`. A
  // notification beyond the rate is dropped (its page learns it closed).
  // Pages and the client's own notices each have a rate of their own, so
  // that a page's flood cannot silence a finished download.
  std::size_t burst = 5;
  std::chrono::milliseconds interval{1000};
};

// A notice of the client itself.
struct ClientNotice {
  std::string title;  // cleaned like a page's
  std::string body;
  std::vector<platform::DesktopNotification::Button> buttons;
  // The user activated the notice: the button's action, or "" for the
  // notice itself. It is gone from the desktop by then.
  std::function<void(const std::string& action)> activated;
};

class NotificationCenter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  NotificationCenter(platform::Platform& platform, WindowRegistry& windows, NotificationLimits limits = {},
                     Clock now = {});
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Takes the desktop's reports of activated notifications from now on.
  void start();

  // A page of web view `webviewLabel`, whose window started at
  // `applicationUrl`, shows a notification. true: it went to the desktop;
  // false: it was refused (another origin's document, beyond the rate) and
  // the platform closes it for the page.
  bool pageShows(const std::string& webviewLabel, std::string_view applicationUrl,
                 const platform::PageNotification& notification);
  // The page's notification `id` closed (close(), a replacement by tag, the
  // engine). It leaves the desktop once the current turn of the loop is
  // over: a replacement with the same tag that follows at once takes its
  // place instead.
  void pageClosed(const std::string& webviewLabel, uint64_t id);
  // The web view's document went away (a new one committed, or its web
  // process ended): its notifications leave the desktop.
  void documentGone(const std::string& webviewLabel);

  // Shows a notice of the client (same bounds as pages' notifications).
  void notify(ClientNotice notice);

  // The desktop reports that the user activated notification `id`.
  void activated(const std::string& id, const std::string& action);

  // The notifications the desktop shows, oldest first, by id.
  std::vector<std::string> shownIds() const;

 private:
  struct Record {
    std::string id;                                     // the desktop's
    std::string webview;                                // "" for a client notice
    uint64_t pageId = 0;                                // the engine's, for a page's notification
    std::string tag;                                    // the page's, "" for none
    bool closing = false;                               // the page closed it; withdrawn after this turn
    std::function<void(const std::string&)> activated;  // client notices
  };

  // A token bucket: `burst` tokens, one more each `interval` while below
  // it, counted from the moment the bucket was last full.
  struct Rate {
    std::size_t tokens;
    std::chrono::steady_clock::time_point refillFrom{};
  };
  bool admit(Rate& rate);
  void show(Record record, const platform::DesktopNotification& notification, bool replacing);
  void withdraw(std::vector<Record>::iterator record, bool tellPage);
  void finishClosing();
  void presentWindowOf(const std::string& webviewLabel);

  platform::Platform& platform_;
  WindowRegistry& windows_;
  NotificationLimits limits_;
  Clock now_;
  std::vector<Record> records_;  // oldest first
  uint64_t nextId_ = 1;
  Rate pageRate_;
  Rate noticeRate_;
  bool closingPosted_ = false;
  std::shared_ptr<NotificationCenter*> self_;  // posted tasks find the center through it
};

}  // namespace ph::host

/*
 * Keeps a record of the notifications it has shown and carries events between the desktop, the
 * pages and the client's own notices. pageShows and notify admit a notification by rate, then show
 * records it and hands it to the platform; activations come back by id. A record with an empty web
 * view label is a client notice and runs its callback, while the others lead back to their page. A
 * close coming from a page is only marked at first and carried out in a task posted to the main
 * thread.
 */
#include "host/desktop/notifications.h"

#include <algorithm>
#include <utility>

#include "host/desktop/notification_text.h"
#include "host/policy/page_permissions.h"

namespace ph::host {

// Both rates start full, so a whole burst is admitted at once. An empty `now` falls back to the
// steady clock.
NotificationCenter::NotificationCenter(platform::Platform& platform, WindowRegistry& windows, NotificationLimits limits,
                                       Clock now)
    : platform_(platform),
      windows_(windows),
      limits_(limits),
      now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })),
      pageRate_{limits.burst},
      noticeRate_{limits.burst},
      self_(std::make_shared<NotificationCenter*>(this)) {}

// Callbacks given to the platform hold `self_` weakly and check the pointer in it, so one that
// runs after this does nothing.
NotificationCenter::~NotificationCenter() { *self_ = nullptr; }

void NotificationCenter::start() {
  std::weak_ptr<NotificationCenter*> self = self_;
  platform_.watchNotifications([self](const std::string& id, const std::string& action) {
    if (auto center = self.lock(); center && *center) (*center)->activated(id, action);
  });
}

// A token bucket: one token returns per interval, up to the burst. With a burst of 3 and an
// interval of 10 s, a bucket emptied with refillFrom at 0 s gains 2 tokens at 25 s, and refillFrom
// moves to 20 s, so the remaining 5 s still count.
bool NotificationCenter::admit(Rate& rate) {
  const auto now = now_();
  if (rate.tokens < limits_.burst && limits_.interval.count() > 0) {
    const auto gained = std::size_t((now - rate.refillFrom) / limits_.interval);
    if (gained > 0) {
      rate.tokens = std::min(limits_.burst, rate.tokens + gained);
      rate.refillFrom += limits_.interval * gained;
    }
  }
  if (rate.tokens == 0) return false;
  // Time spent with a full bucket earns nothing, so the refill period starts with the first token
  // taken.
  if (rate.tokens == limits_.burst) rate.refillFrom = now;
  --rate.tokens;
  return true;
}

bool NotificationCenter::pageShows(const std::string& webviewLabel, std::string_view applicationUrl,
                                   const platform::PageNotification& notification) {
  // The engine hands over only notifications of frames whose origin may
  // notify; which frame it was it does not say. The document around it must
  // be the application's own too.
  if (!isApplicationDocument(notification.documentUrl, applicationUrl)) return false;
  // Comes after the document check, so that a refused document uses up no token. Pages and client
  // notices have separate buckets and cannot starve each other.
  if (!admit(pageRate_)) return false;

  Record record{"", webviewLabel, notification.id, notification.tag, false, nullptr};
  auto replaced = records_.end();
  if (!notification.tag.empty()) {
    replaced = std::find_if(records_.begin(), records_.end(),
                            [&](const Record& r) { return r.webview == webviewLabel && r.tag == notification.tag; });
  }
  const bool replacing = replaced != records_.end();
  if (replacing) {
    // Takes the older one's place on the desktop. The engine closes the
    // older one for the page itself; if it has not, the page learns it here.
    record.id = replaced->id;
    if (!replaced->closing) {
      if (platform::WebView* view = windows_.findWebView(webviewLabel)) view->closeNotification(replaced->pageId);
    }
    // Erased without a withdrawal, since the new record shows under the same id. If the old one
    // was marked closing, the posted finishClosing finds only the new, unmarked record and leaves
    // it on the desktop.
    records_.erase(replaced);
  } else {
    record.id = "page-" + std::to_string(nextId_++);
  }
  show(std::move(record), {"", notificationTitle(notification.title), notificationBody(notification.body), {}},
       replacing);
  return true;
}

void NotificationCenter::notify(ClientNotice notice) {
  if (!admit(noticeRate_)) return;
  Record record{"client-" + std::to_string(nextId_++), "", 0, "", false, std::move(notice.activated)};
  show(std::move(record),
       {"", notificationTitle(notice.title), notificationBody(notice.body), std::move(notice.buttons)}, false);
}

// Records stand in the order they were last shown, and a replacement goes to the back, so the
// front one is the first to be pushed out.
void NotificationCenter::show(Record record, const platform::DesktopNotification& notification, bool replacing) {
  // A replacement keeps the older one's place; anything new may push out the
  // oldest.
  while (!replacing && !records_.empty() && records_.size() >= limits_.maxShown) withdraw(records_.begin(), true);
  platform::DesktopNotification shown = notification;
  shown.id = record.id;
  records_.push_back(std::move(record));
  platform_.showNotification(shown);
}

// Invalidates iterators into `records_`. The record is moved out and erased before any outside
// call, so a pageClosed that arrives during closeNotification finds nothing to close.
void NotificationCenter::withdraw(std::vector<Record>::iterator record, bool tellPage) {
  Record gone = std::move(*record);
  records_.erase(record);
  platform_.withdrawNotification(gone.id);
  if (tellPage && !gone.webview.empty() && !gone.closing) {
    if (platform::WebView* view = windows_.findWebView(gone.webview)) view->closeNotification(gone.pageId);
  }
}

void NotificationCenter::pageClosed(const std::string& webviewLabel, uint64_t id) {
  auto record = std::find_if(records_.begin(), records_.end(), [&](const Record& r) {
    return r.webview == webviewLabel && r.pageId == id && !r.closing;
  });
  if (record == records_.end()) return;
  // Marked rather than withdrawn at once, so that a notification with the same tag shown right
  // afterwards can still take over this one's id. One posted task serves all closings marked
  // before it runs.
  record->closing = true;
  if (closingPosted_) return;
  closingPosted_ = true;
  std::weak_ptr<NotificationCenter*> self = self_;
  platform_.postToMain([self] {
    if (auto center = self.lock(); center && *center) (*center)->finishClosing();
  });
}

void NotificationCenter::finishClosing() {
  // Cleared before the loop, so that a closing marked from here on posts a task of its own.
  closingPosted_ = false;
  for (auto r = records_.begin(); r != records_.end();) {
    if (r->closing) {
      withdraw(r, false);
      r = records_.begin();  // withdraw erased it
    } else {
      ++r;
    }
  }
}

void NotificationCenter::documentGone(const std::string& webviewLabel) {
  for (auto r = records_.begin(); r != records_.end();) {
    if (r->webview == webviewLabel) {
      withdraw(r, false);  // nobody is left to tell
      r = records_.begin();
    } else {
      ++r;
    }
  }
}

void NotificationCenter::activated(const std::string& id, const std::string& chosen) {
  auto found = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.id == id; });
  if (found == records_.end()) return;  // gone already, or never ours
  // Withdrawing may end the life of what the platform handed in.
  const std::string action = chosen;
  // A copy, because withdraw erases the entry that `found` points to.
  Record record = *found;
  // Desktops dismiss a notification that was acted on; it is gone here too.
  withdraw(found, false);
  if (record.webview.empty()) {
    if (record.activated) record.activated(action);
    return;
  }
  // The page has already closed this one, so it gets no click and its window stays where it is.
  if (record.closing) return;
  presentWindowOf(record.webview);
  if (platform::WebView* view = windows_.findWebView(record.webview)) {
    // The page hears of the click before the close. The record is already gone, so a pageClosed in
    // answer has no effect.
    view->notificationClicked(record.pageId);
    view->closeNotification(record.pageId);
  }
}

void NotificationCenter::presentWindowOf(const std::string& webviewLabel) {
  WindowRecord* window = windows_.find(windows_.windowOfWebView(webviewLabel));
  if (window && window->window) window->window->present();
}

// Includes records marked closing, as they stay on the desktop until finishClosing runs.
std::vector<std::string> NotificationCenter::shownIds() const {
  std::vector<std::string> ids;
  for (const auto& r : records_) ids.push_back(r.id);
  return ids;
}

}  // namespace ph::host

/*
 * Builds the option set a web view is created with, and decides what origin a window displays for
 * its document. WebViewSetup::options fills in the plain settings and the handlers each view
 * shares; callers then add their own scripts and handlers; attachNotifications goes last and
 * chains itself in front of or behind what it finds there. The handlers copy the strings and
 * pointers they need, so they don't depend on the WebViewSetup staying alive, though the platform,
 * lifecycle and notification objects must.
 */
#include "host/window/web_view_setup.h"

#include "host/desktop/download_notices.h"
#include "host/desktop/downloads.h"
#include "host/desktop/user_dirs.h"
#include "host/navigation/navigation_keys.h"
#include "host/policy/notification_permission_script.h"
#include "host/policy/page_permissions.h"
#include "web/url/url.h"

namespace ph::host {

platform::WebViewOptions WebViewSetup::options(const std::string& label,
                                               std::function<platform::WebView*()> view) const {
  platform::WebViewOptions o;
  o.label = label;
  o.userAgent = userAgent;
  o.dataDirectory = dataDirectory;
  o.cacheDirectory = cacheDirectory;
  o.automation = automation;
  o.mockCaptureDevices = mockCaptureDevices;
  if (localContentScheme) o.schemes.push_back({"vantle", localContentScheme(applicationUrl)});
  platform::Platform* p = platform;
  // The folder is looked up again for each download, so a changed download directory takes effect
  // without a new web view.
  o.downloadDestination = [p](const std::string& suggested) {
    return reserveDownloadPath(downloadsDirectory(p->userDownloadDirectory()), suggested);
  };
  o.allowPermission = [application = applicationUrl](const platform::PermissionRequest& request) {
    return allowPermission(request, application);
  };
  o.onHistoryButton = historyButtons(std::move(view));
  return o;
}

void WebViewSetup::attachNotifications(platform::WebViewOptions& o) const {
  if (!notifications) return;
  NotificationCenter* c = notifications;
  o.notificationOrigins = applicationOrigins(applicationUrl);
  o.scripts.push_back(notificationPermissionScript(o.notificationOrigins));
  // The capture moves the earlier handler into `next` before the assignment replaces it. Setting
  // o.onNotification afterwards would discard both.
  o.onNotification = [c, label = o.label, application = applicationUrl,
                      next = std::move(o.onNotification)](const platform::PageNotification& n) {
    // `next` may refuse first (a window that is not shown yet).
    if (next && !next(n)) return false;
    return c->pageShows(label, application, n);
  };
  o.onNotificationClosed = [c, label = o.label](uint64_t id) { c->pageClosed(label, id); };
  o.onPageLoad = [c, label = o.label, next = std::move(o.onPageLoad)](const platform::PageLoadEvent& e) {
    // Only a started load ends the previous document's notifications; other load events go
    // straight on to `next`.
    if (e.kind == platform::PageLoadEvent::Kind::Started) c->documentGone(label);
    if (next) next(e);
  };
  o.onWebProcessEnded = [c, label = o.label, next = std::move(o.onWebProcessEnded)](platform::WebProcessEnd end) {
    c->documentGone(label);
    if (next) next(end);
  };
  platform::Platform* p = platform;
  AppLifecycle* l = lifecycle;
  o.onDownloadEnded = [c, p, l](const platform::DownloadEnd& end) {
    if (auto notice = downloadNotice(end, *p, [l] { l->present(); })) c->notify(std::move(*notice));
  };
}

std::optional<platform::OriginNotice> originNotice(const platform::PageLoadEvent& load, std::string_view applicationUrl,
                                                   bool blankShown) {
  if (load.url.empty() || isApplicationDocument(load.url, applicationUrl)) return std::nullopt;
  if (load.url == "about:blank") {
    if (!blankShown) return std::nullopt;
    return platform::OriginNotice{"about:blank", false};
  }
  std::string origin = engineOrigin(load.url);
  // Without an origin of its own, the document is named by its parsed protocol. A URL that doesn't
  // parse is cut to its first 64 characters, which bounds what the window has to show.
  if (origin == "null") {
    auto url = web::parseUrl(load.url);
    origin = url ? url->protocol() : load.url.substr(0, 64);
  }
  return platform::OriginNotice{std::move(origin), load.secure};
}

}  // namespace ph::host

// What every web view of the application is given, in the main window and
// in the windows its pages open: the persistent website data, the local
// content scheme, downloads into the desktop's download folder and their
// notices, the page permissions, page notifications through the client's
// one bounded path, the pointer's history buttons.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/desktop/notifications.h"
#include "host/lifecycle/app_lifecycle.h"
#include "platform/platform.h"

namespace ph::host {

struct WebViewSetup {
  platform::Platform* platform = nullptr;
  AppLifecycle* lifecycle = nullptr;
  NotificationCenter* notifications = nullptr;  // null: none are shown
  std::string applicationUrl;                   // the main window's start URL
  std::string dataDirectory;
  std::string cacheDirectory;
  std::optional<std::string> userAgent;
  bool automation = false;
  bool mockCaptureDevices = false;
  // The "vantle" handler, given the application URL.
  std::function<platform::SchemeHandler(const std::string& applicationUrl)> localContentScheme;

  // The shared options of web view `label`, whose live self `view` finds.
  platform::WebViewOptions options(const std::string& label, std::function<platform::WebView*()> view) const;
  // Page notifications and download notices of the web view; set last, as
  // it wraps the page-load and web-process handlers set before it. The
  // notifications of a document leave the desktop with it.
  void attachNotifications(platform::WebViewOptions& o) const;
};

// What a window shows of where its document comes from: nothing for the
// application's own documents, the origin (or, for one without an origin
// of its own, the scheme) and whether the connection is secure for any
// other. An empty document (about:blank) shows nothing in the main window;
// in a window a page opened it shows "about:blank": what a page writes
// into it may come from any frame of any origin.
std::optional<platform::OriginNotice> originNotice(const platform::PageLoadEvent& load, std::string_view applicationUrl,
                                                   bool blankShown = false);

}  // namespace ph::host

#include "host/window/window_factory.h"

#include "host/desktop/download_notices.h"
#include "host/desktop/downloads.h"
#include "host/desktop/user_dirs.h"
#include "host/navigation/navigation_keys.h"
#include "host/navigation/navigation_policy.h"
#include "host/navigation/new_window_policy.h"
#include "host/policy/file_drag.h"
#include "host/policy/notification_permission_script.h"
#include "host/policy/page_permissions.h"
#include "host/recovery/page_recovery.h"
#include "host/window/window_geometry.h"
#include "host/window/window_setup.h"

namespace ph::host {

namespace {

// Page notifications and download notices of the web view go to `center`;
// its notifications leave the desktop with the document that made them.
void attachNotifications(platform::WebViewOptions& o, NotificationCenter& center, platform::Platform& platform,
                         AppLifecycle& lifecycle) {
  NotificationCenter* c = &center;
  o.notificationOrigins = applicationOrigins(o.url);
  o.scripts.push_back(notificationPermissionScript(o.notificationOrigins));
  o.onNotification = [c, label = o.label, application = o.url](const platform::PageNotification& n) {
    return c->pageShows(label, application, n);
  };
  o.onNotificationClosed = [c, label = o.label](uint64_t id) { c->pageClosed(label, id); };
  o.onPageLoad = [c, label = o.label, next = std::move(o.onPageLoad)](const platform::PageLoadEvent& e) {
    if (e.kind == platform::PageLoadEvent::Kind::Started) c->documentGone(label);
    if (next) next(e);
  };
  o.onWebProcessEnded = [c, label = o.label, next = std::move(o.onWebProcessEnded)](platform::WebProcessEnd end) {
    c->documentGone(label);
    if (next) next(end);
  };
  platform::Platform* p = &platform;
  AppLifecycle* l = &lifecycle;
  o.onDownloadEnded = [c, p, l](const platform::DownloadEnd& end) {
    if (auto notice = downloadNotice(end, *p, [l] { l->present(); })) c->notify(std::move(*notice));
  };
}

}  // namespace

std::string startUrl(const WindowDefinition& d) {
  switch (d.url.kind) {
    case WindowUrl::Kind::App: {
      std::string path = d.url.appPath;
      if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
      return "vantle://localhost" + path;
    }
    case WindowUrl::Kind::External:
    case WindowUrl::Kind::CustomProtocol:
      break;
  }
  return d.url.url.href();
}

Result<void> WindowFactory::create(const WindowDefinition& d) {
  if (auto ok = windows.checkNewWindowLabel(d.label); !ok) return ok.error();
  if (auto ok = windows.checkNewWebViewLabel(d.label); !ok) return ok.error();
  if (!platform.isMainThread()) return fail("Windows can only be created on the main thread on Linux");

  // One process at a time uses the website data: a second start that could
  // not reach the first (no session bus) stops here, before touching it.
  std::string dataDirectory = websiteDataDirectory(identifier);
  if (auto locked = platform.lockWebsiteData(dataDirectory); !locked) {
    return fail("PelorinHall is already running for this user: " + locked.error().message);
  }

  platform::WebViewOptions o;
  o.label = d.label;  // the one web view of a window shares its label
  o.url = startUrl(d);
  o.userAgent = d.userAgent;
  o.dataDirectory = dataDirectory;
  o.cacheDirectory = websiteCacheDirectory(identifier);
  o.automation = automationRequested();
  o.mockCaptureDevices = mockCaptureDevices;
  if (services.localContentScheme) o.schemes.push_back({"vantle", services.localContentScheme(o.url)});
  if (services.ipcScheme) o.schemes.push_back({"ipc", services.ipcScheme(o.label)});
  if (services.pageScripts) o.scripts = services.pageScripts(d.label, o.label);
  if (services.ipcMessages) {
    o.messageHandlerName = "ipc";
    o.onMessage = services.ipcMessages(o.label);
  }
  platform::Platform* p = &platform;
  o.downloadDestination = [p](const std::string& suggested) {
    return reserveDownloadPath(downloadsDirectory(p->userDownloadDirectory()), suggested);
  };
  if (d.dragDropEnabled) {
    o.onDrag = lifecycle.dragHandler(d.label);
    o.fileDragPaths = fileDragPaths;
  }
  WindowRegistry* registry = &windows;
  auto recovery = PageRecovery::create(
      platform, [registry, label = o.label] { return registry->findWebView(label); }, o.url);
  o.onLoadFailed = [recovery](const platform::LoadFailure& failure) { return recovery->loadFailed(failure); };
  o.onWebProcessEnded = [recovery](platform::WebProcessEnd end) { recovery->webProcessEnded(end); };
  o.onPageLoad = [recovery, lifecycle = &lifecycle, load = services.pageLoad,
                  label = o.label](const platform::PageLoadEvent& e) {
    if (e.kind == platform::PageLoadEvent::Kind::Started) {
      lifecycle->documentCommitted(label);
      recovery->documentCommitted(e.url, e.httpStatus);
    }
    if (load) load(label, e);
  };
  auto findView = [registry, label = o.label] { return registry->findWebView(label); };
  o.onNewWindow = [p, findView,
                   policy = std::make_shared<NewWindowPolicy>(o.url)](const platform::NewWindowRequest& request) {
    NewWindowRoute route = policy->route(request);
    switch (route.kind) {
      case NewWindowRoute::Kind::LoadInWindow:
        // After the engine's decision has returned: a load started inside
        // it would be its own affair.
        p->postToMain([findView, url = std::move(route.url)] {
          if (platform::WebView* view = findView()) view->loadUrl(url);
        });
        return false;
      case NewWindowRoute::Kind::OpenOutside:
        p->openExternal(route.url);
        return false;
      case NewWindowRoute::Kind::HoldHidden:
        return true;
      case NewWindowRoute::Kind::Nothing:
        break;
    }
    return false;
  };
  o.onHistoryButton = historyButtons(findView);
  o.onAutomationClose = lifecycle.closeRequestHandler(d.label);
  std::vector<std::string> ownSchemes;
  for (const auto& s : o.schemes) ownSchemes.push_back(s.scheme);
  o.allowNavigation = [recovery, ownSchemes = std::move(ownSchemes)](const platform::NavigationRequest& request) {
    if (recovery->takesNavigation(request)) return false;
    return allowNavigation(request, ownSchemes);
  };
  o.allowPermission = [application = o.url](const platform::PermissionRequest& request) {
    return allowPermission(request, application);
  };
  if (notifications) attachNotifications(o, *notifications, platform, lifecycle);

  // Window and web view in one step: the platform starts the page's load
  // before it makes and shows the window.
  platform::WindowOptions windowSettings = windowOptions(d, icon);
  windowSettings.keyBindings = navigationKeys(findView);
  platform::WindowCallbacks callbacks = lifecycle.windowCallbacks(d.label);
  // The main window comes back as it was left.
  if (d.label == kMainWindowLabel) {
    keepWindowGeometry(
        platform,
        [registry, label = d.label] {
          WindowRecord* record = registry->find(label);
          return record ? record->window.get() : nullptr;
        },
        identifier, windowSettings, callbacks);
  }
  auto window = platform.createWindow(windowSettings, std::move(callbacks), &o);
  if (!window) return fail("failed to create window");
  windows.add(d.label, std::move(window.value()));
  windows.setWebViewLabel(d.label, o.label);
  lifecycle.announceWindowCreated(d.label);
  lifecycle.announceWebViewCreated(o.label);
  return {};
}

}  // namespace ph::host

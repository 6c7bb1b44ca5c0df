/*
 * Turns a window definition into a native window with one web view, on the main thread.
 * WindowFactory::create first runs the checks that can refuse, then gathers web view options from
 * WebViewSetup, the plugged-in services, page recovery and the secondary windows, and hands them
 * all to the platform in a single call. The new window is registered before it is announced.
 * Handlers reach the view through the registry by label, so they hold no pointer to it.
 */
#include "host/window/window_factory.h"

#include "host/desktop/user_dirs.h"
#include "host/navigation/navigation_keys.h"
#include "host/navigation/navigation_policy.h"
#include "host/policy/file_drag.h"
#include "host/policy/page_permissions.h"
#include "host/recovery/page_recovery.h"
#include "host/window/web_view_setup.h"
#include "host/window/window_geometry.h"
#include "host/window/window_setup.h"

namespace ph::host {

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
  // Both checks use the same label because the web view takes the window's. They run before
  // anything is locked or built, so a refusal leaves nothing to undo.
  if (auto ok = windows.checkNewWindowLabel(d.label); !ok) return ok.error();
  if (auto ok = windows.checkNewWebViewLabel(d.label); !ok) return ok.error();
  if (!platform.isMainThread()) return fail("Windows can only be created on the main thread on Linux");

  // One process at a time uses the website data: a second start that could
  // not reach the first (no session bus) stops here, before touching it.
  std::string dataDirectory = websiteDataDirectory(identifier);
  if (auto locked = platform.lockWebsiteData(dataDirectory); !locked) {
    return fail("PelorinHall is already running for this user: " + locked.error().message);
  }

  const std::string url = startUrl(d);
  WebViewSetup setup;
  setup.platform = &platform;
  setup.lifecycle = &lifecycle;
  setup.notifications = notifications;
  setup.applicationUrl = url;
  setup.dataDirectory = dataDirectory;
  setup.cacheDirectory = websiteCacheDirectory(identifier);
  setup.userAgent = d.userAgent;
  setup.automation = automationRequested();
  setup.mockCaptureDevices = mockCaptureDevices;
  setup.localContentScheme = services.localContentScheme;

  WindowRegistry* registry = &windows;
  // Looks the view up on each call. It yields null until the window is registered near the end of
  // create, and again once the record is removed, so users of it must expect null.
  auto findView = [registry, label = d.label] { return registry->findWebView(label); };
  // The one web view of a window shares its label.
  platform::WebViewOptions o = setup.options(d.label, findView);
  o.url = url;
  if (services.ipcScheme) o.schemes.push_back({"ipc", services.ipcScheme(o.label)});
  // This assignment replaces the whole script list, so it has to come before attachNotifications,
  // which appends its own script.
  if (services.pageScripts) o.scripts = services.pageScripts(d.label, o.label, applicationOrigins(url));
  if (services.ipcMessages) {
    o.messageHandlerName = "ipc";
    o.onMessage = services.ipcMessages(o.label);
  }
  if (d.dragDropEnabled) {
    o.onDrag = lifecycle.dragHandler(d.label);
    o.fileDragPaths = fileDragPaths;
  }
  // The handlers below share ownership of the recovery object, which therefore lives as long as
  // any of them does.
  auto recovery = PageRecovery::create(platform, findView, url);
  o.onLoadFailed = [recovery](const platform::LoadFailure& failure) { return recovery->loadFailed(failure); };
  o.onWebProcessEnded = [recovery](platform::WebProcessEnd end) { recovery->webProcessEnded(end); };
  SecondaryWindows* secondary = secondaryWindows;
  o.onPageLoad = [recovery, registry, secondary, lifecycle = &lifecycle, load = services.pageLoad, application = url,
                  label = o.label](const platform::PageLoadEvent& e) {
    if (e.kind == platform::PageLoadEvent::Kind::Started) {
      lifecycle->documentCommitted(label);
      recovery->documentCommitted(e.url, e.httpStatus);
      if (secondary) secondary->documentCommitted(label);
      // The record is added only after createWindow returns, and its window may already be gone
      // later on, so both are tested before the origin is shown.
      if (const WindowRecord* w = registry->find(label); w && w->window)
        w->window->showOrigin(originNotice(e, application));
    }
    if (load) load(label, e);
  };
  if (secondary) {
    SecondaryWindowsConfig config;
    // The secondary windows get a copy of the setup, so the windows that pages open use the same
    // storage, application URL and notification center as this one.
    config.setup = setup;
    config.productName = productName;
    config.size = {d.width, d.height};
    config.icon = icon;
    secondary->configure(std::move(config));
    o.onNewWindow = secondary->requestHandler(o.label);
  }
  o.onAutomationClose = lifecycle.closeRequestHandler(d.label);
  // Collected once the "vantle" and "ipc" handlers have been added. A scheme pushed onto o.schemes
  // after this point would be unknown to the navigation decision.
  std::vector<std::string> ownSchemes;
  for (const auto& s : o.schemes) ownSchemes.push_back(s.scheme);
  // With secondary windows, one gesture budget is shared with them; otherwise this window gets its
  // own.
  std::shared_ptr<GestureBudget> gestures = secondary ? secondary->gestures() : std::make_shared<GestureBudget>();
  platform::Platform* p = &platform;
  o.allowNavigation = [recovery, p, gestures,
                       ownSchemes = std::move(ownSchemes)](const platform::NavigationRequest& request) {
    // Recovery is asked first. A navigation it takes is refused here and never reaches
    // decideNavigation or the gesture budget.
    if (recovery->takesNavigation(request)) return false;
    NavigationDecision decision = decideNavigation(request, ownSchemes, *gestures);
    if (decision.outside) p->openExternal(*decision.outside);
    return decision.allow;
  };
  // Must follow the assignments of onPageLoad, onWebProcessEnded and scripts above: it wraps or
  // extends them, and a later assignment would drop the wrapping.
  setup.attachNotifications(o);

  // Window and web view in one step: the platform starts the page's load
  // before it makes and shows the window.
  platform::WindowOptions windowSettings = windowOptions(d, icon);
  windowSettings.keyBindings = navigationKeys(findView);
  platform::WindowCallbacks callbacks = lifecycle.windowCallbacks(d.label);
  // The main window comes back as it was left.
  if (d.label == kMainWindowLabel) {
    // Changes both the settings and the callbacks in place, so it has to run before createWindow
    // consumes them.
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
  // Registration and the web view label come before the announcements, so whoever hears of the
  // window or the view can already find it by label.
  windows.add(d.label, std::move(window.value()));
  windows.setWebViewLabel(d.label, o.label);
  lifecycle.announceWindowCreated(d.label);
  lifecycle.announceWebViewCreated(o.label);
  return {};
}

}  // namespace ph::host

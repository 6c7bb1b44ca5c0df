// Creates a manifest window and its web view from a window definition: label
// checks, window settings, web view configuration (storage, schemes, page
// scripts, bridge message handler, downloads, file drags, new windows),
// registration and the created events.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "host/desktop/notifications.h"
#include "host/lifecycle/app_lifecycle.h"
#include "host/window/manifest_types.h"
#include "host/window/secondary_windows.h"
#include "host/window/window_registry.h"
#include "platform/platform.h"

namespace ph::host {

// What window creation plugs into each web view; provided by the layers
// that own the schemes, the bridge and the page scripts.
struct WebViewServices {
  // The bridge's page scripts for documents of `documentOrigins`.
  std::function<std::vector<platform::UserScript>(const std::string& windowLabel, const std::string& webviewLabel,
                                                  const std::vector<std::string>& documentOrigins)>
      pageScripts;
  // The "vantle" handler, given the web view's start URL.
  std::function<platform::SchemeHandler(const std::string& startUrl)> localContentScheme;
  std::function<platform::SchemeHandler(const std::string& webviewLabel)> ipcScheme;
  std::function<platform::MessageHandler(const std::string& webviewLabel)> ipcMessages;
  std::function<void(const std::string& webviewLabel, const platform::PageLoadEvent&)> pageLoad;
};

struct WindowFactory {
  platform::Platform& platform;
  WindowRegistry& windows;
  AppLifecycle& lifecycle;
  std::string identifier;  // names the persistent data folders
  std::optional<platform::Icon> icon;
  WebViewServices services;
  bool mockCaptureDevices = false;
  // Where page notifications and download notices go; null: none are shown.
  NotificationCenter* notifications = nullptr;
  // The windows the window's pages open; null: none opens.
  SecondaryWindows* secondaryWindows = nullptr;
  std::string productName;

  // Creates the window and its web view; the error carries the message of
  // the failing check ("failed to create window", label messages ...).
  Result<void> create(const WindowDefinition& definition);
};

// The text form of a window's start URL.
std::string startUrl(const WindowDefinition& definition);

}  // namespace ph::host

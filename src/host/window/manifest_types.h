// The shape of the application manifest: the compiled, immutable record of
// every setting (values in shell/compiled_manifest.cpp). The host reads the window
// definitions and the security section from it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/local_content/local_content_scheme.h"
#include "platform/platform.h"
#include "web/semver.h"
#include "web/url/url.h"

namespace ph::host {

using platform::LogicalPosition;
using platform::LogicalSize;
// A default-built value is zero in all four fields, so "no colour set" is said by the
// std::optional around it (WindowEffects::color, WindowDefinition::backgroundColor), not by a
// special value.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// A window's start URL: an external URL, a path inside the local content,
// or a custom-scheme URL.
struct WindowUrl {
  // The kind decides which of the two address fields is meaningful. Nothing here ties them
  // together, so code that changes the kind must fill the matching field as well.
  enum class Kind { External, App, CustomProtocol };
  Kind kind = Kind::External;
  web::Url url;         // External and CustomProtocol
  std::string appPath;  // App
};

// WindowDefinition holds this as an optional, so a window without effects settings differs from
// one whose `effects` list is empty.
struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Rgba> color;
  bool interactive = false;
};

// One window's settings, in declaration order.
struct WindowDefinition {
  // Each definition starts with the same label, so a manifest with a second window has to name
  // that one itself, or both would be called "main".
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  // Absent means no position was given; 0 is an ordinary coordinate and must not be used to say
  // "unset".
  std::optional<double> x;
  std::optional<double> y;
  // SecondaryWindowsConfig::size has the same 1100 by 760 as its own default. The two are separate
  // values, so a change here does not reach that one.
  double width = 1100;
  double height = 760;
  // Unlike the maximums, the minimums are set by default. A window without a lower limit needs
  // them reset to std::nullopt; leaving them out keeps 360 by 560.
  std::optional<double> minWidth = 360;
  std::optional<double> minHeight = 560;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  // Three cases to tell apart: absent, a flag, or a size. An optional holding `false` still tests
  // as present, so look at the value inside as well.
  std::optional<std::variant<bool, LogicalSize>> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "PelorinHall · Pelorin统一入口";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  bool noRedirectionBitmap = false;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<LogicalPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  // Absent and `false` are different settings: a plain `if (devtools)` asks whether the setting
  // was given, not whether it is on.
  std::optional<bool> devtools;
  std::optional<Rgba> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataDirectory;
  // The array fixes the length at 16 bytes, but an initializer with fewer values still compiles
  // and leaves the remainder zero.
  std::optional<std::array<uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  bool limitNavigationsToAppBoundDomains = false;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;
};

struct AssetScope {
  // Either a plain list of allowed paths, or allow/deny lists.
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<bool> requireLiteralLeadingDot;
  // Records which of the two forms applies. The default is a plain list without entries, so a
  // scope that fills `deny` has to set this to false too.
  bool plainList = true;
};

// contentPolicy() below hands on three of these fields. A new field here that should shape local
// content responses has to be added there as well.
struct SecuritySection {
  std::optional<CspPolicy> contentSecurityPolicy;
  // Not among the values contentPolicy() passes on, so editing it leaves that function's result
  // unchanged.
  std::optional<CspPolicy> devContentSecurityPolicy;
  bool freezePrototype = false;
  // A flag, or a list of directive names whose sources stay unchanged.
  CspRewriteDisabled cspRewriteDisabled = false;
  bool assetSchemeEnabled = false;
  AssetScope assetScope;
  std::optional<std::string> isolationDirectory;  // absent: the "brownfield" pattern
  std::vector<std::string> capabilities;          // capability identifiers; resolved at build time
  std::optional<ConfiguredResponseHeaders> responseHeaders;
};

struct ApplicationSection {
  std::vector<WindowDefinition> windows;
  SecuritySection security;
  bool trayIcon = false;  // no tray-icon settings
  bool usePrivateMacApis = false;
  bool injectGlobalApi = false;
  bool linuxAppIdFromIdentifier = false;
};

struct BuildSection {
  std::string frontendSource = "../src";
  std::optional<std::string> devServerUrl;
  std::optional<std::string> buildCommandWrapper;
  std::optional<std::string> beforeDevCommand;
  std::optional<std::string> beforeBuildCommand;
  std::optional<std::string> beforeBundleCommand;
  std::optional<std::vector<std::string>> features;
  std::vector<std::string> additionalWatchFolders;
};

// The defaults belong together: the middle of a 660 wide window is 330, and the two icons sit 150
// to either side of it, at 180 and 480, on the same height of 170. A new window width needs new
// icon positions to stay centred.
struct DiskImageLayout {
  LogicalSize windowSize{660, 400};
  LogicalPosition appPosition{180, 170};
  LogicalPosition applicationFolderPosition{480, 170};
  std::optional<std::string> background;
  std::optional<LogicalPosition> windowPosition;
};

// Read by packaging only; kept here so that every setting has one home.
struct PackagingSection {
  bool active = true;
  std::string targets = "all";
  bool createUpdaterArtifacts = false;
  std::vector<std::string> icons;
  std::string macosMinimumSystemVersion;
  bool macosHardenedRuntime = true;
  DiskImageLayout diskImage;
  std::string iosMinimumSystemVersion;
  uint32_t androidMinSdkVersion = 24;
  std::optional<uint32_t> androidVersionCode;
  bool androidAutoIncrementVersionCode = false;
  std::string windowsWebviewInstallMode = "downloadBootstrapper (silent)";
  bool windowsAllowDowngrades = true;
  std::string rpmRelease = "1";
  uint32_t rpmEpoch = 0;
};

// The product name, executable name and version may be absent, so a reader has to deal with that
// case; `identifier` is a plain string and is merely empty when not set. The version is unparsed
// text here, while ProductInfo carries a parsed web::SemVer.
struct ApplicationManifest {
  std::optional<std::string> schemaRef;
  std::optional<std::string> productName;
  std::optional<std::string> executableName;
  std::optional<std::string> version;
  std::string identifier;
  ApplicationSection application;
  BuildSection build;
  PackagingSection packaging;
  std::map<std::string, std::string> moduleSettings;  // module name -> JSON text; empty
};

struct ProductInfo {
  std::string name;
  web::SemVer version;
  std::string authors;
  std::string description;
  std::string packageName;
};

}  // namespace ph::host

namespace ph::host {

// The security settings that shape local content responses.
inline ContentPolicyConfig contentPolicy(const ApplicationManifest& manifest) {
  const auto& security = manifest.application.security;
  // The values are matched by position, not by name, so their order here must follow what
  // ContentPolicyConfig expects.
  return {security.contentSecurityPolicy, security.cspRewriteDisabled, security.responseHeaders};
}

}  // namespace ph::host

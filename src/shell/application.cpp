/*
 * Wires the platform, windows, lifecycle, notifications, menus and script bridge into one
 * application and drives it from start-up to exit status. build() must succeed before run(),
 * because the ready step creates windows whose handlers dereference the bridge that build()
 * creates last. Inside the loop, callbacks cannot return an error to run(), so failures and exit
 * codes are stored in members and the platform is told to quit. Once the loop returns, run() turns
 * that stored state into its result.
 */
#include "shell/application.h"

#include "bridge/authority/module_registry.h"
#include "bridge/bridge.h"
#include "bridge/channels.h"
#include "common/startup_timeline.h"
#include "host/local_content/local_content_scheme.h"
#include "host/modules/runtime_version.h"
#include "shell/module_registration.h"

namespace ph::shell {

// The bridge objects live as long as the application.
struct Application::BridgeParts {
  std::shared_ptr<bridge::ModuleRegistry> registry = std::make_shared<bridge::ModuleRegistry>();
  std::shared_ptr<bridge::ChannelDataStore> channels = std::make_shared<bridge::ChannelDataStore>();
  // Stays null until the end of build(), unlike the two members above, which are ready at
  // construction.
  std::shared_ptr<bridge::Bridge> bridge;
};

// Members are built in the header's declaration order, not the order written here, and several
// keep access to earlier ones: the lifecycle takes the windows and events, and the secondary
// windows take the lifecycle. Keep that order when adding a member. A worker failure is posted to
// the main thread first, so pendingFailure_ is not written from a pool thread.
Application::Application(std::unique_ptr<platform::Platform> platform, StartupContext context, std::string invokeKey,
                         bridge::StartupScripts scripts)
    : platform_(std::move(platform)),
      context_(std::move(context)),
      invokeKey_(std::move(invokeKey)),
      scripts_(std::move(scripts)),
      workers_(2, [this](std::string message) { platform_->postToMain([this, message] { failInLoop(message); }); }),
      events_([this](const std::string& label) { return windows_.findWebView(label); }),
      lifecycle_(*platform_, windows_, events_, *this, [this](const std::string& m) { failInLoop(m); }),
      notifications_(*platform_, windows_),
      secondaryWindows_(*platform_, windows_, lifecycle_),
      bridge_(std::make_unique<BridgeParts>()) {}

// Defined here because BridgeParts is incomplete in the header, and unique_ptr needs the complete
// type to delete it.
Application::~Application() = default;

platform::InstanceRole Application::claimInstance() {
  return platform_->claimInstance(context_.manifest.identifier, [this] { lifecycle_.present(); });
}

Result<void> Application::build() {
  // The web engine probe: linked in, so it only confirms the runtime is there.
  webViewRuntimeAvailable_ = platform_->webViewRuntimeAvailable();

  // Built-in modules, each fully before the next, in their fixed order.
  registerBuiltinModules(*bridge_->registry, {&events_,
                                              &lifecycle_,
                                              &windows_,
                                              context_.productInfo.name,
                                              context_.manifest.version.value_or(""),
                                              context_.manifest.identifier,
                                              std::string(host::runtimeVersion()),
                                              {}});

  // Notifications carry the product's name; activations come back here.
  const auto& product = context_.productInfo;
  platform_->setApplicationName(product.name);
  notifications_.start();

  // The default menu, made the application menu at once.
  auto menu = host::buildDefaultMenu(product.name, context_.manifest.version.value_or(""), std::nullopt, std::nullopt,
                                     product.name);
  if (!menu) return menu.error();
  const host::Menu& stored = menus_.add(std::move(menu.value()));
  if (auto ok = menus_.setApplicationMenu(stored.id, *platform_, lifecycle_); !ok) return ok.error();

  // The channel module comes last, after the shared channel data queue.
  bridge_->registry->registerModule(bridge::channelModule(bridge_->channels));

  // A failure here, as with the menu above, returns before the bridge exists, so run() must not
  // follow a failed build().
  auto authority = bridge::CallAuthority::create(context_.catalogue, context_.grants);
  if (!authority) return authority.error();
  platform::Platform* p = platform_.get();
  bridge::Bridge::Config config{
      bridge::InvokeKey(invokeKey_),
      std::shared_ptr<const bridge::CallAuthority>(std::move(authority.value())),
      bridge_->registry,
      {[p](std::function<void()> task) { p->postToMain(std::move(task)); }, [p] { return p->isMainThread(); }},
      {[this](std::string_view label) { return windows_.findWebView(label); },
       [this](std::string_view label) -> std::optional<std::string> {
         // The registry reports a web view without a window as an empty string; the bridge gets
         // nullopt instead, so "" never passes for a window label.
         std::string w = windows_.windowOfWebView(label);
         if (w.empty()) return std::nullopt;
         return w;
       },
       [this](std::string_view label) { return secondaryWindows_.sharedMessageSenders(label); }},
      {},
      [this](std::function<void()> task) { workers_.post(std::move(task)); },
      {}};
  // The config's callbacks capture this or the raw platform pointer, so they must not be called
  // after the application is gone.
  bridge_->bridge = bridge::Bridge::create(std::move(config));
  return {};
}

// Each service is a callback that captures this and does its work when called, so the application
// must outlive every copy.
host::WebViewServices Application::webViewServices() {
  host::WebViewServices s;
  s.pageScripts = [this](const std::string& windowLabel, const std::string& webviewLabel,
                         const std::vector<std::string>& documentOrigins) {
    bridge::WebViewScriptOptions o;
    o.documentOrigins = documentOrigins;
    // Points at the member rather than a copy; scripts_ must stay in place while the scripts are
    // put together.
    o.rendered = &scripts_;
    o.windowLabel = windowLabel;
    o.webviewLabel = webviewLabel;
    o.freezePrototype = context_.manifest.application.security.freezePrototype;
    return bridge::webViewScripts(o);
  };
  s.localContentScheme = [this](const std::string& startUrl) {
    host::LocalContentConfig config;
    config.windowOrigin = host::windowOrigin(startUrl);
    config.policy = host::contentPolicy(context_.manifest);
    platform::Platform* p = platform_.get();
    return host::makeLocalContentHandler(context_.contentStore, std::move(config), workers_,
                                         [p](std::function<void()> task) { p->postToMain(std::move(task)); });
  };
  s.ipcScheme = [this](const std::string& label) { return bridge_->bridge->ipcSchemeHandler(label); };
  s.ipcMessages = [this](const std::string& label) { return bridge_->bridge->messageHandler(label); };
  return s;
}

Result<int> Application::run() {
  platform_->run(
      {[this] { onLaunched(); }, [this] { onReady(); }, [this](const std::string& message) { failInLoop(message); }});
  // A failure outranks any requested exit code and skips the final event. Without one,
  // requestExit(3) makes this return 3, and a loop that ends with no request returns 0.
  if (pendingFailure_) return fail(*pendingFailure_);
  lifecycle_.finalEvent();
  return requestedExit_.value_or(0);
}

void Application::onLaunched() {
  timeline::mark("launched");
  // Windows are shown and focused as they are created; the loop is launched.
  launched_ = true;
}

void Application::onReady() {
  timeline::mark("ready");
  setupHasRun_ = true;
  host::WindowFactory factory{*platform_,
                              windows_,
                              lifecycle_,
                              context_.manifest.identifier,
                              context_.defaultWindowIcon,
                              webViewServices(),
                              context_.mockCaptureDevices};
  factory.notifications = &notifications_;
  factory.secondaryWindows = &secondaryWindows_;
  factory.productName = context_.productInfo.name;
  for (const auto& definition : context_.manifest.application.windows) {
    // Definitions with create unset are passed over here and do not count as failures.
    if (!definition.create) continue;
    if (auto ok = factory.create(definition); !ok) {
      failInLoop("Failed to setup app: " + ok.error().message);
      // Stops at the first window that fails; windows already created are left as they are while
      // the loop is told to quit.
      return;
    }
  }
  timeline::mark("windows");
  // The store is optional, and its setup is reached only when every window above was created.
  if (context_.contentStore) const_cast<host::ContentStore&>(*context_.contentStore).setup();
}

void Application::failInLoop(const std::string& message) {
  // Keeps the first message, since later failures are often only consequences of it. Quitting is
  // still requested each time.
  if (!pendingFailure_) pendingFailure_ = message;
  platform_->quit();
}

void Application::requestExit(int code) {
  // Unlike a failure message, a later code replaces an earlier one: requestExit(2) and then
  // requestExit(5) leaves 5.
  requestedExit_ = code;
  platform_->quit();
}

void Application::quitNow() {
  // The final event has run; the loop ends and the process exits with 0.
  requestedExit_ = 0;
  platform_->quit();
}

}  // namespace ph::shell

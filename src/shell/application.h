// The built application: owns the platform, the registries, the bridge and
// the run loop state, and carries the ready step and the exit path.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/scripts/page_scripts.h"
#include "common/worker_pool.h"
#include "host/desktop/notifications.h"
#include "host/lifecycle/app_lifecycle.h"
#include "host/lifecycle/events.h"
#include "host/menu/menu.h"
#include "host/window/secondary_windows.h"
#include "host/window/window_factory.h"
#include "host/window/window_registry.h"
#include "platform/platform.h"
#include "shell/startup_context.h"

namespace ph::shell {

class Application final : public host::LoopControl {
 public:
  Application(std::unique_ptr<platform::Platform> platform, StartupContext context, std::string invokeKey,
              bridge::StartupScripts scripts);
  ~Application() override;

  // Claims the application's identifier for this process (one instance per
  // user). Forwarded: another instance runs and was asked to come forward;
  // this process should end.
  platform::InstanceRole claimInstance();
  // Menu, modules and the channel module (before the loop runs). The error
  // is the start-up failure message.
  Result<void> build();
  // Runs the loop; returns the exit status, or the failure raised inside a
  // loop callback.
  Result<int> run();

  // host::LoopControl
  void requestExit(int code) override;
  void quitNow() override;

  platform::Platform& platform() { return *platform_; }
  host::WindowRegistry& windows() { return windows_; }
  host::EventHub& events() { return events_; }
  host::AppLifecycle& lifecycle() { return lifecycle_; }
  const StartupContext& context() const { return context_; }

 private:
  void onLaunched();
  void onReady();
  void failInLoop(const std::string& message);
  host::WebViewServices webViewServices();

  std::unique_ptr<platform::Platform> platform_;
  StartupContext context_;
  std::string invokeKey_;
  bridge::StartupScripts scripts_;
  WorkerPool workers_;
  host::WindowRegistry windows_;
  host::EventHub events_;
  host::AppLifecycle lifecycle_;
  host::NotificationCenter notifications_;
  host::SecondaryWindows secondaryWindows_;
  host::MenuRegistry menus_;
  struct BridgeParts;
  std::unique_ptr<BridgeParts> bridge_;

  bool launched_ = false;
  bool setupHasRun_ = false;
  bool webViewRuntimeAvailable_ = false;
  std::optional<int> requestedExit_;
  std::optional<std::string> pendingFailure_;
};

}  // namespace ph::shell

#include "shell/startup.h"

#include <optional>

#include "bridge/bridge_types.h"
#include "bridge/scripts/page_scripts.h"
#include "common/startup_timeline.h"
#include "shell/application.h"
#include "shell/context_thread.h"
#include "shell/exit_status.h"
#include "shell/failure_report.h"
#include "shell/process_setup.h"
#include "shell/start_environment_apply.h"

namespace ph::shell {

int run(PlatformFactory createPlatform, InputsFactory inputs) {
  // 1. Standard streams and SIGPIPE.
  setUpProcess();
  // What the environment hands the engine's sandbox, before any thread.
  settleStartEnvironment();

  // 2. A new invoke key at every start.
  auto key = bridge::InvokeKey::generate();
  if (!key) failAndExit(key.error().message);
  timeline::mark("key");

  // 3. The transport script with its templates filled.
  bridge::StartupScripts scripts = bridge::renderStartupScripts(key->text(), bridge::kLinuxOsName);
  timeline::mark("scripts");

  // 5. The start-up context, built on its own thread with an 8 MiB stack,
  // while this thread initialises the window system. Both results are
  // looked at afterwards, in their order.
  const bool onMainThread = onProcessMainThread();
  std::optional<Result<std::unique_ptr<platform::Platform>>> platform;
  std::optional<StartupContext> context;
  auto threadRun = runOnContextThread(
      [&] {
        auto built = buildStartupContext(inputs());
        if (!built) {
          writeFailureReport(currentThreadName(), built.error().message);
          writeFailureReport("main", "the generated Vantle `Context` panicked during creation");
          std::fflush(stdout);
          _exit(kFailureStatus);
        }
        context.emplace(std::move(built.value()));
      },
      [&] {
        if (onMainThread) platform.emplace(createPlatform());
      });
  if (!threadRun) failAndExit(threadRun.error().message);
  timeline::mark("context");

  // 6. The application: its loop belongs to the main thread.
  if (!onMainThread) failAndExit("On Linux, `EventLoop` must be created on the main thread!");
  if (!*platform) failAndExit(platform->error().message);
  timeline::mark("gtk-init");
  // The accessibility bus the display names, before the first web view.
  settleAccessibilityBus(*platform->value());
  timeline::mark("environment");
  Application app(std::move(platform->value()), std::move(*context), key->text(), std::move(scripts));
  // One instance per user: a second start hands over to the first and ends.
  if (app.claimInstance() == platform::InstanceRole::Forwarded) return 0;
  timeline::mark("instance");
  if (auto built = app.build(); !built) failAndExit("PelorinHall 启动失败: " + built.error().message);
  timeline::mark("built");

  // 7-10. The loop; a failure captured inside it ends the process with 101.
  auto status = app.run();
  if (!status) failAndExit(status.error().message);
  return processExitStatus(status.value());
}

}  // namespace ph::shell

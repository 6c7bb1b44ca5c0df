// The start-up sequence and run loop: from the process entry to the exit
// status.
#pragma once

#include <functional>
#include <memory>

#include "common/result.h"
#include "platform/platform.h"
#include "shell/startup_context.h"

namespace ph::shell {

using PlatformFactory = std::function<Result<std::unique_ptr<platform::Platform>>()>;
using InputsFactory = std::function<BuildInputs()>;

// Runs the program and returns its exit status (0, the requested exit code);
// every failure ends the process with status 101 and a failure report.
int run(PlatformFactory createPlatform, InputsFactory inputs = compiledBuildInputs);

}  // namespace ph::shell

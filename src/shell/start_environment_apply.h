// Applies start_environment.h to this process: the environment as the
// engine's processes and their sandbox will inherit it.
#pragma once

#include "platform/platform.h"

namespace ph::shell {

// The runtime folder, the session and accessibility bus addresses and the
// library path, settled before the window system starts and before any
// thread of the program: environment changes are not thread-safe.
void settleStartEnvironment();

// The accessibility bus the display or the session bus names, settled once
// the window system is up and before the first web view. Main thread.
void settleAccessibilityBus(const platform::Platform& platform);

}  // namespace ph::shell

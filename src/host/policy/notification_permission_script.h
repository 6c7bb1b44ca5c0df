// The page script that gives documents of other origins than the
// application's their notification decision ("denied") from the first line;
// see notification_permission.js. The engine decides what is shown; this
// only makes what such a page reads agree with it.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace ph::host {

// Injected at document start into every frame; `grantedOrigins` are the
// origins left to the engine's own answer (applicationOrigins()).
platform::UserScript notificationPermissionScript(const std::vector<std::string>& grantedOrigins);

}  // namespace ph::host

// Which navigations the web view may start. Navigations to the web view's
// own schemes (`vantle`, `ipc`) travel without a body: a form that posts to
// them is refused before the request exists, so no scheme handler ever
// receives a body it did not ask for (nor does a form whose method the
// engine leaves unsaid). Everything else goes ahead.
#pragma once

#include <span>
#include <string>

#include "platform/platform.h"

namespace ph::host {

// `ownSchemes`: the schemes the web view registers handlers for.
bool allowNavigation(const platform::NavigationRequest& request, std::span<const std::string> ownSchemes);

}  // namespace ph::host

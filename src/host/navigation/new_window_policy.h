// New-window requests: the client never opens a second window. A request
// the user started (a click on a link with a new-window target, window.open
// inside a click handler) for an http:, https: or mailto: URL goes to the
// desktop's default handler for that scheme; everything else opens nothing.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace ph::host {

// The URL to hand to the desktop (serialised), or nullopt to open nothing.
std::optional<std::string> externalUrlFor(const platform::NewWindowRequest& request);

}  // namespace ph::host

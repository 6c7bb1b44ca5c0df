// Which navigations a web view may start. A navigation never leaves the
// page for something the engine cannot show in its place:
//   - `ipc:` is the bridge's, never a document: no navigation goes there;
//   - the web view's other own schemes (`vantle`) travel without a body: a
//     form that posts to them is refused before the request exists (nor
//     does a form whose method the engine leaves unsaid go ahead);
//   - mail, telephone and message addresses (mailto:, tel:, ...) go to the
//     desktop's handler, under the new-window rule's limits (a press of the
//     user, one thing per press, desktop_handoff.h's cleaning), and the page
//     stays;
//   - any other scheme the engine does not show is refused.
// Everything else goes ahead.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "host/navigation/user_gestures.h"
#include "platform/platform.h"

namespace ph::host {

inline constexpr std::string_view kBridgeScheme = "ipc";

struct NavigationDecision {
  bool allow = false;
  std::optional<std::string> outside;  // hand this address to the desktop
  bool operator==(const NavigationDecision&) const = default;
};

// `ownSchemes`: the schemes the web view registers handlers for.
NavigationDecision decideNavigation(const platform::NavigationRequest& request, std::span<const std::string> ownSchemes,
                                    GestureBudget& gestures);

}  // namespace ph::host

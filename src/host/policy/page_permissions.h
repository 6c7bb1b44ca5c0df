// What a page may use of the machine beyond the page itself. Camera,
// microphone and screen capture go to the application's own pages only: the
// remote application's origin and the compiled local content. Linux shows
// no prompt of its own for them, so any other origin the window is taken to
// is refused, and so is every other kind of permission.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace ph::host {

// `applicationUrl` is the main window's start URL.
bool allowPermission(const platform::PermissionRequest& request, std::string_view applicationUrl);

}  // namespace ph::host

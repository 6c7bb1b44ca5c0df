// What a page may use of the machine beyond the page itself. Camera,
// microphone and screen capture, and desktop notifications, go to the
// application's own pages only: the remote application's origin and the
// compiled local content. Linux shows no prompt of its own for them, so any
// other origin the window is taken to is refused, and so is every other
// kind of permission.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ph::host {

// `applicationUrl` is the main window's start URL.
bool allowPermission(const platform::PermissionRequest& request, std::string_view applicationUrl);

// Whether the document at `documentUrl` is one of the application's own
// pages: the origin of `applicationUrl`, or the local content.
bool isApplicationDocument(std::string_view documentUrl, std::string_view applicationUrl);

// The origin of the document at `url` as the engine writes it: the WHATWG
// origin, "vantle://localhost" for the local content, the maker's origin
// for a blob: URL; "null" for an opaque origin or an address that does not
// parse.
std::string engineOrigin(std::string_view url);

// The origins of the application's own pages, as the engine writes origins
// ("https://host:port" without a default port, "vantle://localhost").
std::vector<std::string> applicationOrigins(std::string_view applicationUrl);

}  // namespace ph::host

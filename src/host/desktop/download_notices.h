// What the user is told when a download ends: a finished one by its file's
// name, with "Open" (the file's default application) and "Show in folder"
// (the file manager); a failed one by its name and the reason. The page is
// told nothing.
#pragma once

#include <functional>
#include <optional>

#include "host/desktop/notifications.h"
#include "platform/platform.h"

namespace ph::host {

// Button actions of a finished download's notice.
inline constexpr const char* kOpenDownload = "open";
inline constexpr const char* kShowDownload = "show-in-folder";

// The notice for `end`, or nullopt when there is nothing to tell (cancelled).
// Its actions are carried out on `platform`; a click on a failed download's
// notice runs `present` (the window comes forward).
std::optional<ClientNotice> downloadNotice(const platform::DownloadEnd& end, platform::Platform& platform,
                                           std::function<void()> present);

}  // namespace ph::host

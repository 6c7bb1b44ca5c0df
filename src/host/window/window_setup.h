// Turning a window definition into platform window and web view settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/window/manifest_types.h"
#include "platform/platform.h"

namespace ph::host {

// The window settings that take effect on this platform.
platform::WindowOptions windowOptions(const WindowDefinition& definition, std::optional<platform::Icon> icon);

// VANTLE_WEBVIEW_AUTOMATION=true opens the web context to WebDriver.
bool automationRequested();

}  // namespace ph::host

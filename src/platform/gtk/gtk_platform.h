// Creates the GTK 3 + WebKitGTK platform. gtk_init runs here.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace ph::platform::gtk {

Result<std::unique_ptr<Platform>> createPlatform();

}  // namespace ph::platform::gtk

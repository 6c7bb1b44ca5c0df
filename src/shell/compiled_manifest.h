// The compiled application manifest and product identity.
#pragma once

#include <string_view>

#include "host/window/manifest_types.h"

namespace ph::shell {

using host::ApplicationManifest;
using host::ProductInfo;
using host::WindowDefinition;

// Builds the manifest in its documented order, parsing the window URL and the
// version text. `remoteUrl` is the build setting of the executable.
Result<ApplicationManifest> buildManifest(std::string_view remoteUrl);
Result<ProductInfo> buildProductInfo(const ApplicationManifest& manifest);

}  // namespace ph::shell

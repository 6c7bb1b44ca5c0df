// The start-up context: everything the application is built from, made once
// on the context thread and immutable afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/authority/catalogue.h"
#include "bridge/authority/grants.h"
#include "host/local_content/content_store.h"
#include "platform/platform.h"
#include "shell/compiled_manifest.h"

namespace ph::shell {

struct StartupContext {
  ApplicationManifest manifest;
  std::shared_ptr<const host::ContentStore> contentStore;
  std::optional<platform::Icon> defaultWindowIcon;
  std::optional<platform::Icon> applicationIcon;  // absent
  ProductInfo productInfo;
  bridge::PermissionCatalogue catalogue;
  bridge::ResolvedGrants grants;
  // The e2e build's web views see WebKit's fake camera and microphone.
  bool mockCaptureDevices = false;
};

// What differs between executables: the remote origin, the content table,
// the resolved grants and the icon pixels.
struct BuildInputs {
  std::string_view remoteUrl;
  std::shared_ptr<const host::ContentStore> contentStore;
  const bridge::ResolvedGrants* grants = nullptr;
  std::optional<platform::Icon> defaultWindowIcon;
  bool mockCaptureDevices = false;
  // Adjusts the manifest after it is built (embedders and tests); empty here.
  std::function<void(ApplicationManifest&)> customizeManifest;
};

// The context builder, in its documented order: manifest (the window URL is
// parsed), product version, catalogue, grants, then product info, icon and
// store are attached.
Result<StartupContext> buildStartupContext(const BuildInputs& inputs);

// The inputs compiled into this executable.
BuildInputs compiledBuildInputs();

}  // namespace ph::shell

// The build inputs compiled into this executable (its generated units).
#include "shell/build_config.h"
#include "shell/embedded_content_store.h"
#include "shell/startup_context.h"

namespace ph::shell {

BuildInputs compiledBuildInputs() {
  BuildInputs inputs;
  inputs.remoteUrl = generated::remoteUrl();
  inputs.mockCaptureDevices = generated::mockCaptureDevices();
  // The store keeps spans into the generated table, so building it decompresses nothing.
  inputs.contentStore = std::make_shared<EmbeddedContentStore>(generated::contentTable());
  // Only the address is kept: the generated grants must outlive these inputs, until
  // buildStartupContext copies them.
  inputs.grants = &generated::resolvedGrants();
  inputs.defaultWindowIcon =
      platform::Icon{32, 32, std::span<const uint8_t>(generated::kWindowIconRgba, generated::kWindowIconRgbaSize)};
  return inputs;
}

}  // namespace ph::shell

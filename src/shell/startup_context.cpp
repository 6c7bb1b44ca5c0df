/*
 * Combines the build inputs into one start-up context, stopping at the first error from the
 * manifest or the product identity.
 */
#include "shell/startup_context.h"

namespace ph::shell {

Result<StartupContext> buildStartupContext(const BuildInputs& inputs) {
  auto manifest = buildManifest(inputs.remoteUrl);
  if (!manifest) return manifest.error();
  // Must run before buildProductInfo(), so that a changed name or version reaches the product
  // identity and a bad version is still reported.
  if (inputs.customizeManifest) inputs.customizeManifest(manifest.value());
  auto product = buildProductInfo(manifest.value());
  if (!product) return product.error();
  StartupContext context{std::move(manifest.value()),
                         nullptr,
                         std::nullopt,
                         std::nullopt,
                         std::move(product.value()),
                         bridge::PermissionCatalogue::compiled(),
                         {}};
  // Grants are copied, so the context does not depend on the pointer afterwards; a null pointer
  // leaves them value-initialised.
  if (inputs.grants) context.grants = *inputs.grants;
  context.contentStore = inputs.contentStore;
  context.defaultWindowIcon = inputs.defaultWindowIcon;
  context.mockCaptureDevices = inputs.mockCaptureDevices;
  return context;
}

}  // namespace ph::shell

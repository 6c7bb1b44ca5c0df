#include "shell/compiled_manifest.h"

namespace ph::shell {

using namespace host;

Result<ApplicationManifest> buildManifest(std::string_view remoteUrl) {
  ApplicationManifest m;
  m.productName = "PelorinHall";
  m.version = "1.0.0";
  m.identifier = "com.varnel.hall";

  WindowDefinition main;
  main.label = "main";
  auto url = web::parseUrl(remoteUrl);
  if (!url) return fail("invalid window url `" + std::string(remoteUrl) + "`: " + url.error().message);
  main.url = WindowUrl{WindowUrl::Kind::External, std::move(url.value()), {}};
  main.title = "PelorinHall · Pelorin统一入口";
  // The numeric and flag fields keep the values of their declarations.
  m.application.windows.push_back(std::move(main));

  // Security and application flags: declaration defaults (no policy, no
  // capabilities, brownfield pattern, no global API object).
  m.build = BuildSection{};

  auto& p = m.packaging;
  p.icons = {"icons/icon.icns", "icons/icon.ico", "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png"};
  p.macosMinimumSystemVersion = "10.13";
  p.iosMinimumSystemVersion = "15.0";
  return m;
}

Result<ProductInfo> buildProductInfo(const ApplicationManifest& manifest) {
  auto version = web::parseSemVer(manifest.version.value_or(""));
  if (!version) return fail("invalid version `" + manifest.version.value_or("") + "`: " + version.error().message);
  return ProductInfo{manifest.productName.value_or(""), version.value(), "", "PelorinHall 客户端", "varnel-hall"};
}

}  // namespace ph::shell

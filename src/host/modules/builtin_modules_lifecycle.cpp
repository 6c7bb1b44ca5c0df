// The app module: exit, and what the application and this runtime are.
#include <cstdint>
#include <limits>

#include "host/desktop/packaging_marker.h"
#include "host/modules/builtin_modules.h"
#include "host/modules/builtin_modules_args.h"

namespace ph::host {

namespace args = module_args;
using bridge::CommandInvocation;
using bridge::Json;

void addAppCommands(bridge::Module& module, const BuiltinServices& services) {
  AppLifecycle* lifecycle = services.lifecycle;

  module.command("exit", [lifecycle](CommandInvocation&& call) {
    // Absent or null gives ok without a value. The int32_t bounds make the cast to int exact:
    // 3000000000 is refused, not wrapped to a negative code.
    auto code =
        args::integer(call, "code", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), true);
    if (!code.ok) return;
    // The answer goes first, so that it does not depend on what the exit request does to the
    // calling page.
    args::okNull(call);
    lifecycle->requestExit(code.value ? std::optional<int>(static_cast<int>(*code.value)) : std::nullopt);
  });

  // Serialised once at registration, so later changes to `services` do not show. The replace
  // handler puts U+FFFD in place of invalid UTF-8, where the default would throw. The three
  // strings below are prepared the same way.
  std::string version = Json(services.version).dump(-1, ' ', false, Json::error_handler_t::replace);
  module.command("version",
                 [version](CommandInvocation&& call) { call.reply(bridge::BridgeResponse::okJson(version)); });

  std::string name = Json(services.productName).dump(-1, ' ', false, Json::error_handler_t::replace);
  module.command("name", [name](CommandInvocation&& call) { call.reply(bridge::BridgeResponse::okJson(name)); });

  std::string identifier = Json(services.identifier).dump(-1, ' ', false, Json::error_handler_t::replace);
  module.command("identifier",
                 [identifier](CommandInvocation&& call) { call.reply(bridge::BridgeResponse::okJson(identifier)); });

  std::string runtimeVersion = Json(services.runtimeVersion).dump(-1, ' ', false, Json::error_handler_t::replace);
  module.command("vantle_version", [runtimeVersion](CommandInvocation&& call) {
    call.reply(bridge::BridgeResponse::okJson(runtimeVersion));
  });

  // The kind of package the executable came in, read from its packaging
  // marker on every call; null when no packaging step recorded one.
  std::function<std::string_view()> marker = services.packagingMarker;
  // Settled before the lambda copies it, since calling an empty std::function would throw.
  if (!marker) marker = packagingMarker;
  module.command("bundle_type", [marker](CommandInvocation&& call) {
    std::optional<BundleKind> kind = bundleKindOf(marker());
    // A known kind is dumped as a JSON string, quotes included; without one the reply is the bare
    // literal null.
    call.reply(bridge::BridgeResponse::okJson(kind ? Json(bundleTypeName(*kind)).dump() : "null"));
  });
}

bridge::Module appModule(const BuiltinServices& services) {
  bridge::Module module("app");
  addAppCommands(module, services);
  return module;
}

}  // namespace ph::host

/*
 * Fills the granted origins into the embedded script template and returns the result for injection
 * into every frame, subframes included.
 */
#include "host/policy/notification_permission_script.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge/scripts/page_scripts.h"

namespace ph::generated {
extern const uint8_t kNotificationPermissionScript[];
extern const size_t kNotificationPermissionScriptSize;
}  // namespace ph::generated

namespace ph::host {

platform::UserScript notificationPermissionScript(const std::vector<std::string>& grantedOrigins) {
  const std::string_view source(reinterpret_cast<const char*>(generated::kNotificationPermissionScript),
                                generated::kNotificationPermissionScriptSize);
  // JSON serves as the script's literal: quotes and backslashes come out escaped, an empty list as
  // "[]". dump() throws on an origin that is not valid UTF-8.
  const std::string origins = nlohmann::json(grantedOrigins).dump();
  const std::array<bridge::TemplateFill, 1> fills{{{"__TEMPLATE_grantedOrigins__", origins}}};
  return {bridge::renderTemplate(source, fills), /*mainFrameOnly=*/false};
}

}  // namespace ph::host

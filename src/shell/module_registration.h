// Registration of the built-in modules, in their fixed order: path, event,
// window, webview, app, resources, image, menu.
#pragma once

#include "bridge/authority/module_registry.h"
#include "host/modules/builtin_modules.h"

namespace ph::shell {

void registerBuiltinModules(bridge::ModuleRegistry& registry, const host::BuiltinServices& services);

}  // namespace ph::shell

/*
 * Registers eight bare modules by name, in list order, with no commands attached here.
 */
#include "shell/builtin_modules.h"

namespace ph::shell {

void registerBuiltinModules(bridge::ModuleRegistry& registry) {
  for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
    registry.registerModule(bridge::Module(name));
  }
}

}  // namespace ph::shell

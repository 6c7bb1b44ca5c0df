#include "shell/module_registration.h"

namespace ph::shell {

void registerBuiltinModules(bridge::ModuleRegistry& registry, const host::BuiltinServices& services) {
  // Every module is registered, each fully before the next; the commands this
  // build implements are attached to theirs. Authorization decides who may
  // call them (the product grants none).
  registry.registerModule(bridge::Module("path"));
  registry.registerModule(host::eventModule(services));
  registry.registerModule(host::windowModule(services));
  registry.registerModule(host::webviewModule(services));
  registry.registerModule(host::appModule(services));
  for (const char* name : {"resources", "image", "menu"}) registry.registerModule(bridge::Module(name));
}

}  // namespace ph::shell

/*
 * Keeps the command tables in which a call's handler is looked up. Modules sit in a vector in
 * registration order, and application commands in one map of their own. Registering a command name
 * twice replaces its handler, while a second module of the same name is kept but never reached.
 * One mutex guards both tables; a Module has no lock itself, so its commands are added before it
 * is moved into the registry.
 */
#include "bridge/authority/module_registry.h"

namespace ph::bridge {

Module& Module::command(std::string name, CommandHandler handler) {
  commands_.insert_or_assign(std::move(name), std::move(handler));
  return *this;
}

const CommandHandler* Module::find(std::string_view command) const {
  auto it = commands_.find(command);
  // Points into the module's own map, so it is valid only as long as the module and that entry;
  // findModuleCommand copies the handler before it unlocks.
  return it == commands_.end() ? nullptr : &it->second;
}

std::string stateNotManagedMessage(std::string_view field, std::string_view command) {
  std::string m = "state not managed for field `";
  m += field;
  m += "` on command `";
  m += command;
  m += "`. You must call `.manage()` before using this command";
  return m;
}

void ModuleRegistry::registerModule(Module module) {
  std::lock_guard lock(mutex_);
  modules_.push_back(std::move(module));
}

void ModuleRegistry::registerApplicationCommand(std::string name, CommandHandler handler) {
  std::lock_guard lock(mutex_);
  applicationCommands_.insert_or_assign(std::move(name), std::move(handler));
}

ModuleRegistry::Found ModuleRegistry::findModuleCommand(std::string_view module, std::string_view command) const {
  std::lock_guard lock(mutex_);
  for (const auto& m : modules_) {
    if (m.name() != module) continue;
    // Only the first module of that name is offered the call.
    if (const CommandHandler* h = m.find(command); h && *h) return {Lookup::Found, *h};
    // An empty handler ends here too, so Found never comes with a function that would throw when
    // called.
    return {Lookup::CommandNotFound, nullptr};
  }
  return {Lookup::ModuleNotFound, nullptr};
}

CommandHandler ModuleRegistry::findApplicationCommand(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = applicationCommands_.find(name);
  return it == applicationCommands_.end() ? CommandHandler{} : it->second;
}

std::vector<std::string> ModuleRegistry::moduleNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& m : modules_) names.push_back(m.name());
  return names;
}

}  // namespace ph::bridge

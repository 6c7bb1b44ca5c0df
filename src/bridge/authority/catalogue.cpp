/*
 * Builds the permission catalogue from the constant table and answers lookups on it. The table's
 * views are copied into owned strings held in nested ordered maps, by module key and then by
 * permission identifier. Lookups and the command listing only read those maps.
 */
#include "bridge/authority/catalogue.h"

namespace ph::bridge {
namespace {

std::vector<std::string> toStrings(std::span<const std::string_view> views) { return {views.begin(), views.end()}; }

}  // namespace

PermissionCatalogue PermissionCatalogue::compiled() {
  ModuleMap modules;
  for (const catalogue_table::RawModule& raw : catalogue_table::modules()) {
    ModulePermissions module;
    if (raw.hasDefaultSet) {
      module.defaultSet = PermissionSet{"default", "", toStrings(raw.defaultMembers)};
    }
    for (const catalogue_table::RawPermission& p : raw.permissions) {
      Permission permission;
      permission.identifier = std::string(p.identifier);
      permission.allowCommands = toStrings(p.allowCommands);
      permission.denyCommands = toStrings(p.denyCommands);
      // The end hint makes insertion cheap while identifiers arrive in ascending order; others
      // still land correctly, only slower. The key is copied before the permission is moved from,
      // since a pair builds its first member first.
      module.permissions.emplace_hint(module.permissions.end(), permission.identifier, std::move(permission));
    }
    modules.emplace_hint(modules.end(), std::string(raw.key), std::move(module));
  }
  return PermissionCatalogue(std::move(modules));
}

// The pointer refers into the map, so it must not outlive this catalogue.
const ModulePermissions* PermissionCatalogue::module(std::string_view key) const {
  auto it = modules_.find(key);
  return it == modules_.end() ? nullptr : &it->second;
}

const Permission* PermissionCatalogue::permission(std::string_view moduleKey, std::string_view identifier) const {
  const ModulePermissions* m = module(moduleKey);
  if (m == nullptr) return nullptr;
  auto it = m->permissions.find(identifier);
  return it == m->permissions.end() ? nullptr : &it->second;
}

std::vector<ModuleCommand> PermissionCatalogue::commands() const {
  std::vector<ModuleCommand> out;
  for (const auto& [key, module] : modules_) {
    const std::string name = moduleName(key);
    for (const auto& [identifier, permission] : module.permissions) {
      // Deny permissions are skipped, and nothing is deduplicated: a command listed by two allow-
      // permissions would appear twice.
      if (!identifier.starts_with("allow-")) continue;
      for (const std::string& command : permission.allowCommands) {
        out.push_back(ModuleCommand{key, name, command});
      }
    }
  }
  return out;
}

std::string PermissionCatalogue::moduleName(std::string_view key) {
  constexpr std::string_view prefix = "core:";
  if (key.starts_with(prefix)) return std::string(key.substr(prefix.size()));
  return "";
}

}  // namespace ph::bridge

// The permission catalogue: every command the built-in modules expose to
// pages and the named permissions that allow or deny them. Compiled in from
// data/catalogue.json (tools/gen_catalogue.py) and materialised once at
// start-up; immutable afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ph::bridge {

struct Permission {
  std::optional<uint64_t> version;         // absent for every permission here
  std::string identifier;                  // equal to its key in ModulePermissions::permissions
  std::optional<std::string> description;  // descriptions are not compiled in
  std::vector<std::string> allowCommands;  // bare command names ("set_title")
  std::vector<std::string> denyCommands;
  std::optional<std::vector<std::string>> allowScope;  // JSON texts; absent here
  std::optional<std::vector<std::string>> denyScope;   // JSON texts; absent here
  std::optional<std::vector<std::string>> platforms;   // absent: applies everywhere
};

struct PermissionSet {
  std::string identifier;            // "default" for every set here
  std::string description;           // empty here
  std::vector<std::string> members;  // "allow-x" (same module) or "core:window:default"
};

struct ModulePermissions {
  std::optional<PermissionSet> defaultSet;
  std::map<std::string, Permission, std::less<>> permissions;        // byte-wise order
  std::map<std::string, PermissionSet, std::less<>> permissionSets;  // empty for every module here
  std::optional<std::string> scopeSchema;                            // JSON text; absent here
};

// One command of a built-in module.
struct ModuleCommand {
  std::string moduleKey;  // "core:window"
  std::string module;     // "window": the name pages use
  std::string command;    // "set_title"
  // The full name a page sends: "plugin:window|set_title".
  std::string fullName() const { return "plugin:" + module + "|" + command; }
};

class PermissionCatalogue {
 public:
  using ModuleMap = std::map<std::string, ModulePermissions, std::less<>>;

  PermissionCatalogue() = default;
  explicit PermissionCatalogue(ModuleMap modules) : modules_(std::move(modules)) {}

  // The compiled catalogue, materialised module by module in key order.
  static PermissionCatalogue compiled();

  // The module of a key ("core", "core:app" ... "core:window"), or nullptr.
  const ModulePermissions* module(std::string_view key) const;
  // A permission of a module by identifier ("allow-set-title"), or nullptr.
  const Permission* permission(std::string_view moduleKey, std::string_view identifier) const;
  const ModuleMap& modules() const { return modules_; }

  // Every command of every module, modules in key order, commands in the
  // order of their allow- permissions. Each command appears once.
  std::vector<ModuleCommand> commands() const;

  // The module name pages use for a key: "core:window" -> "window"; "" for "core".
  static std::string moduleName(std::string_view key);

 private:
  ModuleMap modules_;
};

// The constant table written by tools/gen_catalogue.py into
// build/generated/catalogue_table.cpp. Referenced in place.
namespace catalogue_table {

struct RawPermission {
  std::string_view identifier;
  std::span<const std::string_view> allowCommands;
  std::span<const std::string_view> denyCommands;
};

struct RawModule {
  std::string_view key;
  std::span<const std::string_view> commands;
  std::span<const RawPermission> permissions;
  bool hasDefaultSet;
  std::span<const std::string_view> defaultMembers;
};

std::span<const RawModule> modules();

}  // namespace catalogue_table

}  // namespace ph::bridge

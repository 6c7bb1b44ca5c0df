// Resolved grant and denial tables of the call authority. They are produced
// at build time from the capability file of an executable and compiled in as
// plain data; the authority compiles the URL patterns and keeps the label
// globs as written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ph::bridge {

// Which callers a grant or denial covers: local content, or a remote caller
// whose URL matches `urlPattern` (a URL Pattern string, tested against the
// whole caller URL).
struct GrantContext {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string urlPattern;  // set only for Kind::Remote

  static GrantContext local() { return {Kind::Local, {}}; }
  static GrantContext remote(std::string pattern) { return {Kind::Remote, std::move(pattern)}; }
  bool isLocal() const { return kind == Kind::Local; }
  bool isRemote() const { return kind == Kind::Remote; }
  bool operator==(const GrantContext&) const = default;
};

// One grant or denial of one command.
struct CommandGrant {
  GrantContext context;
  std::vector<std::string> windows;   // label globs (`*`, `?`, `[...]`, `[!...]`)
  std::vector<std::string> webviews;  // label globs
  std::optional<uint64_t> scopeId;    // scope data handed to the command; never set here
  bool operator==(const CommandGrant&) const = default;
};

// Command key (the full name a page sends, e.g. "plugin:window|close") to
// its grants, in table order. Keys compare byte for byte.
using CommandGrantTable = std::map<std::string, std::vector<CommandGrant>>;

struct ResolvedGrants {
  CommandGrantTable allowed;            // calls that may run
  CommandGrantTable denied;             // calls refused even when granted
  bool hasApplicationManifest = false;  // no application-command permissions are compiled in
  // Scope data (JSON texts): per scope id, and global per module key. The
  // resolver supports no scoped permission entries, so both stay empty.
  std::map<uint64_t, std::string> commandScopes;
  std::map<std::string, std::string> globalScopes;
};

}  // namespace ph::bridge

namespace ph::generated {

// The grants resolved from this executable's capability file. Defined by the
// per-executable generated unit <client>_grants.cpp; empty tables when the
// executable has no capability file.
const ph::bridge::ResolvedGrants& resolvedGrants();

}  // namespace ph::generated

// The call authority: the grant and denial tables, looked up by command name
// and qualified by the caller (local content or a remote URL) and by the
// labels of the window and web view the call arrives in. One per process,
// built at start-up, guarded by one lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/authority/catalogue.h"
#include "bridge/authority/grants.h"
#include "common/result.h"
#include "web/url/url.h"

namespace ph::bridge {

// The classified caller.
struct CallOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::string url;  // the caller URL (serialised), kept for both kinds

  static CallOrigin local(std::string url = {}) { return {Kind::Local, std::move(url)}; }
  static CallOrigin remote(std::string url) { return {Kind::Remote, std::move(url)}; }
  bool isLocal() const { return kind == Kind::Local; }
  bool isRemote() const { return kind == Kind::Remote; }
};

// The root of the local content scheme.
inline constexpr std::string_view kLocalScheme = "vantle";
inline constexpr std::string_view kLocalHost = "localhost";

class CallAuthority {
 public:
  struct Options {
    // Custom schemes added through the application-wide scheme registration;
    // callers on them count as local. None in this program.
    std::vector<std::string> customSchemes;
  };

  // Compiles the URL patterns and label globs of every grant and denial;
  // fails on the first one that does not compile, naming it.
  static Result<std::unique_ptr<CallAuthority>> create(PermissionCatalogue catalogue, const ResolvedGrants& grants,
                                                       Options options = {});

  // local when the URL is on the local content root ("vantle://localhost")
  // or on a registered custom scheme; remote otherwise.
  CallOrigin classify(const web::Url& caller) const;

  // The grants that let `commandKey` run for this caller, in table order, or
  // nullopt when a matching denial exists or no grant matches. Takes the lock.
  std::optional<std::vector<CommandGrant>> resolveAccess(std::string_view commandKey, std::string_view windowLabel,
                                                         std::string_view webviewLabel, const CallOrigin& origin) const;

  struct Decision {
    std::optional<std::vector<CommandGrant>> grants;
    bool hasApplicationManifest = false;
  };
  // resolveAccess and the application-manifest flag, read under one hold of
  // the lock (what dispatch needs).
  Decision decide(std::string_view commandKey, std::string_view windowLabel, std::string_view webviewLabel,
                  const CallOrigin& origin) const;

  const PermissionCatalogue& catalogue() const { return catalogue_; }

  struct CompiledGrant;  // implementation detail, public for the .cpp helpers
  CallAuthority(const CallAuthority&) = delete;
  CallAuthority& operator=(const CallAuthority&) = delete;
  ~CallAuthority();

 private:
  CallAuthority();
  std::optional<std::vector<CommandGrant>> resolveLocked(std::string_view commandKey, std::string_view windowLabel,
                                                         std::string_view webviewLabel, const CallOrigin& origin) const;

  mutable std::mutex mutex_;
  PermissionCatalogue catalogue_;
  std::map<std::string, std::vector<CompiledGrant>, std::less<>> grants_;
  std::map<std::string, std::vector<CompiledGrant>, std::less<>> denials_;
  bool hasApplicationManifest_ = false;
  std::vector<std::string> customSchemes_;
};

}  // namespace ph::bridge

/*
 * Decides whether a page may run a command, using grant and denial tables whose patterns are
 * compiled once at creation. Creation stops at the first pattern that does not compile, so a
 * finished object has a matcher for each entry. At call time the caller's URL is classed as local
 * or remote, and that origin goes with the command key and labels into the lookup, where denials
 * are tried before grants. Both public lookups take the mutex and share one private routine that
 * expects it to be held.
 */
#include "bridge/authority/call_authority.h"

#include <algorithm>

#include "web/glob.h"
#include "web/url_pattern/url_pattern.h"

namespace ph::bridge {

// The source grant stays whole beside its matchers because lookups hand back copies of it, not of
// the compiled form.
struct CallAuthority::CompiledGrant {
  CommandGrant grant;                      // as compiled in, handed to handlers
  std::optional<web::UrlPattern> pattern;  // set for remote contexts
  std::vector<web::GlobPattern> windows;
  std::vector<web::GlobPattern> webviews;

  // The two kinds do not overlap: a local entry ignores the URL, and a remote entry rejects a
  // local origin even if its pattern would match that URL.
  bool contextMatches(const CallOrigin& origin) const {
    if (grant.context.isLocal()) return origin.isLocal();
    return origin.isRemote() && pattern && pattern->test(origin.url);
  }
  // One match in either list is enough, so a window glob `main` covers every web view in that
  // window. With both lists empty the result is false, and the grant applies nowhere.
  bool labelsMatch(std::string_view windowLabel, std::string_view webviewLabel) const {
    for (const auto& g : webviews) {
      if (g.matches(webviewLabel)) return true;
    }
    for (const auto& g : windows) {
      if (g.matches(windowLabel)) return true;
    }
    return false;
  }
};

namespace {

Result<std::vector<CallAuthority::CompiledGrant>> compileList(const std::string& key,
                                                              const std::vector<CommandGrant>& list) {
  std::vector<CallAuthority::CompiledGrant> out;
  out.reserve(list.size());
  for (const auto& g : list) {
    CallAuthority::CompiledGrant c{g, std::nullopt, {}, {}};
    if (g.context.isRemote()) {
      auto p = web::UrlPattern::parse(g.context.urlPattern);
      // A bad pattern fails the whole table; skipping the entry could silently drop a denial.
      if (!p) {
        return fail("invalid URL pattern \"" + g.context.urlPattern + "\" for command " + key + ": " +
                    p.error().message);
      }
      c.pattern = std::move(p).value();
    }
    for (const auto* src : {&g.windows, &g.webviews}) {
      auto& dst = src == &g.windows ? c.windows : c.webviews;
      for (const auto& text : *src) {
        auto glob = web::GlobPattern::compile(text);
        if (!glob) return fail("invalid label pattern for command " + key + ": " + glob.error().message);
        dst.push_back(std::move(glob).value());
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// Defined here because the maps hold CompiledGrant, which the header only declares; destroying
// them needs the full type.
CallAuthority::CallAuthority() = default;
CallAuthority::~CallAuthority() = default;

Result<std::unique_ptr<CallAuthority>> CallAuthority::create(PermissionCatalogue catalogue,
                                                             const ResolvedGrants& grants, Options options) {
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<CallAuthority> a(new CallAuthority());
  a->catalogue_ = std::move(catalogue);
  a->hasApplicationManifest_ = grants.hasApplicationManifest;
  a->customSchemes_ = std::move(options.customSchemes);
  for (const auto& [key, list] : grants.allowed) {
    auto compiled = compileList(key, list);
    if (!compiled) return compiled.error();
    a->grants_.emplace(key, std::move(compiled).value());
  }
  for (const auto& [key, list] : grants.denied) {
    auto compiled = compileList(key, list);
    if (!compiled) return compiled.error();
    a->denials_.emplace(key, std::move(compiled).value());
  }
  return a;
}

CallOrigin CallAuthority::classify(const web::Url& caller) const {
  std::string href = caller.href();
  // The local content root "vantle://localhost": same scheme and the domain
  // "localhost". For a non-special scheme the parser keeps the host opaque;
  // it is still a name, so it counts. IP addresses never match. The second
  // rule (same scheme, host and port as the application URL, which is that
  // same root here) is covered by this one.
  bool hostIsName = caller.hostKind == web::HostKind::Domain || caller.hostKind == web::HostKind::Opaque;
  if (caller.scheme == kLocalScheme && hostIsName && caller.host && *caller.host == kLocalHost) {
    return CallOrigin::local(std::move(href));
  }
  // The scheme alone decides here; the host is not looked at.
  if (std::find(customSchemes_.begin(), customSchemes_.end(), caller.scheme) != customSchemes_.end()) {
    return CallOrigin::local(std::move(href));
  }
  return CallOrigin::remote(std::move(href));
}

std::optional<std::vector<CommandGrant>> CallAuthority::resolveLocked(std::string_view commandKey,
                                                                      std::string_view windowLabel,
                                                                      std::string_view webviewLabel,
                                                                      const CallOrigin& origin) const {
  // Denials come first, so one match outweighs any number of grants. Only the context is tested,
  // not the labels: a denial written for one window refuses the command in all of them.
  if (auto d = denials_.find(commandKey); d != denials_.end()) {
    for (const auto& denial : d->second) {
      if (denial.contextMatches(origin)) return std::nullopt;
    }
  }
  auto g = grants_.find(commandKey);
  if (g == grants_.end()) return std::nullopt;
  std::vector<CommandGrant> kept;
  for (const auto& grant : g->second) {
    if (grant.contextMatches(origin) && grant.labelsMatch(windowLabel, webviewLabel)) {
      kept.push_back(grant.grant);
    }
  }
  // An empty list becomes nullopt, so callers can test the optional alone and a returned list has
  // at least one grant.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::optional<std::vector<CommandGrant>> CallAuthority::resolveAccess(std::string_view commandKey,
                                                                      std::string_view windowLabel,
                                                                      std::string_view webviewLabel,
                                                                      const CallOrigin& origin) const {
  std::lock_guard lock(mutex_);
  return resolveLocked(commandKey, windowLabel, webviewLabel, origin);
}

CallAuthority::Decision CallAuthority::decide(std::string_view commandKey, std::string_view windowLabel,
                                              std::string_view webviewLabel, const CallOrigin& origin) const {
  // The lock covers both the lookup and the flag. Calling resolveAccess here instead would lock
  // the same non-recursive mutex twice on one thread.
  std::lock_guard lock(mutex_);
  Decision d;
  d.grants = resolveLocked(commandKey, windowLabel, webviewLabel, origin);
  d.hasApplicationManifest = hasApplicationManifest_;
  return d;
}

}  // namespace ph::bridge

#!/usr/bin/env python3
"""Resolve a capability file against the permission catalogue.

Usage: resolve_capabilities.py --catalogue data/catalogue.json
           [--capabilities caps.json] [--out grants.cpp] [--json grants.json]

Without --capabilities (or with an empty file) the tables are empty.

Capability file: one capability object, a list of them, or
{"capabilities": [...]}. A capability:
  {
    "identifier": "main-window",          required, unique in the file
    "description": "...",                 optional, ignored
    "local": true,                        optional (default true): covers local content
    "windows": ["main"],                  label globs
    "webviews": [],                       label globs
    "remote": {"urls": ["https://host:*/*"]},  optional: URL patterns of remote callers
    "permissions": ["core:default", "core:window:allow-close", "core:event:default"]
  }
Each command a named permission allows becomes a grant, each command it denies
a denial, keyed by the full command name a page sends ("plugin:window|close")
and qualified by the capability's windows, web views and contexts (local, and
one per remote URL pattern).
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_catalogue import CatalogueError, cxx_string, load_catalogue  # noqa: E402


class CapabilityError(Exception):
    pass


CAPABILITY_FIELDS = {"identifier", "description", "local", "windows", "webviews", "remote", "permissions", "platforms"}


def _strings(value, what, allow_empty=True):
    if not isinstance(value, list) or not all(isinstance(x, str) and x for x in value):
        raise CapabilityError(f"{what} must be a list of non-empty strings")
    if not allow_empty and not value:
        raise CapabilityError(f"{what} must not be empty")
    return value


def read_capabilities(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise CapabilityError(f"cannot read {path}: {e}")
    if not text.strip():
        return []
    try:
        data = json.loads(text)
    except json.JSONDecodeError as e:
        raise CapabilityError(f"{path} is not valid JSON: {e}")
    if isinstance(data, dict) and "capabilities" in data:
        if set(data) != {"capabilities"}:
            raise CapabilityError(f"{path}: unknown top-level fields {sorted(set(data) - {'capabilities'})}")
        data = data["capabilities"]
    if isinstance(data, dict):
        data = [data]
    if not isinstance(data, list):
        raise CapabilityError(f"{path}: expected a capability object or a list of them")
    return data


class Resolver:
    def __init__(self, modules):
        self.modules = {m["key"]: m for m in modules}

    def expand(self, ref, capability, seen=()):
        """Permission reference -> list of (module key, permission dict)."""
        where = f"capability '{capability}'"
        if ":" not in ref:
            raise CapabilityError(
                f"{where}: unknown permission '{ref}' (name a module permission such as "
                f"\"core:window:allow-close\" or a set such as \"core:window:default\")")
        key, _, ident = ref.rpartition(":")
        module = self.modules.get(key)
        if module is None:
            raise CapabilityError(f"{where}: unknown permission '{ref}': no module '{key}' in the catalogue")
        if ref in seen:
            raise CapabilityError(f"{where}: permission set '{ref}' includes itself")
        if ident == "default":
            members = (module.get("defaultSet") or {}).get("members")
            if members is None:
                raise CapabilityError(f"{where}: unknown permission '{ref}': module '{key}' has no default set")
        elif ident in module.get("permissionSets", {}):
            members = module["permissionSets"][ident].get("members", [])
        else:
            for p in module.get("permissions", []):
                if p["identifier"] == ident:
                    return [(key, p)]
            raise CapabilityError(f"{where}: unknown permission '{ref}': module '{key}' has no permission '{ident}'")
        out = []
        for member in members:
            absolute = member if ":" in member else f"{key}:{member}"
            out.extend(self.expand(absolute, capability, seen + (ref,)))
        return out

    def resolve(self, capabilities):
        allowed, denied = {}, {}
        identifiers = set()
        for index, cap in enumerate(capabilities):
            if not isinstance(cap, dict):
                raise CapabilityError(f"capability #{index + 1} is not an object")
            ident = cap.get("identifier")
            if not isinstance(ident, str) or not ident:
                raise CapabilityError(f"capability #{index + 1} has no \"identifier\"")
            where = f"capability '{ident}'"
            if ident in identifiers:
                raise CapabilityError(f"{where} is declared twice")
            identifiers.add(ident)
            unknown = set(cap) - CAPABILITY_FIELDS
            if unknown:
                raise CapabilityError(f"{where}: unknown fields {sorted(unknown)}")
            if "platforms" in cap:
                raise CapabilityError(f"{where}: per-platform capabilities are not supported")
            local = cap.get("local", True)
            if not isinstance(local, bool):
                raise CapabilityError(f"{where}: \"local\" must be true or false")
            windows = _strings(cap.get("windows", []), f"{where}: \"windows\"")
            webviews = _strings(cap.get("webviews", []), f"{where}: \"webviews\"")
            if not windows and not webviews:
                raise CapabilityError(f"{where} names no window and no web view")
            urls = []
            if "remote" in cap:
                remote = cap["remote"]
                if not isinstance(remote, dict) or set(remote) != {"urls"}:
                    raise CapabilityError(f"{where}: \"remote\" must be {{\"urls\": [...]}}")
                urls = _strings(remote["urls"], f"{where}: \"remote.urls\"", allow_empty=False)
            contexts = ([{"kind": "local"}] if local else []) + [{"kind": "remote", "urlPattern": u} for u in urls]
            if not contexts:
                raise CapabilityError(f"{where} covers no caller (\"local\" is false and no remote URL)")
            refs = cap.get("permissions")
            if not isinstance(refs, list) or not refs:
                raise CapabilityError(f"{where}: \"permissions\" must be a non-empty list")
            for ref in refs:
                if not isinstance(ref, str):
                    raise CapabilityError(f"{where}: every permission must be an identifier string "
                                          f"(scoped permission entries are not supported)")
                for key, perm in self.expand(ref, ident):
                    name = key.partition(":")[2]
                    for table, commands in ((allowed, perm.get("allowCommands", [])),
                                            (denied, perm.get("denyCommands", []))):
                        for command in commands:
                            entries = table.setdefault(f"plugin:{name}|{command}", [])
                            for ctx in contexts:
                                grant = {"context": ctx, "windows": list(windows), "webviews": list(webviews)}
                                if grant not in entries:
                                    entries.append(grant)

        def ordered(table):
            return {k: table[k] for k in sorted(table, key=lambda s: s.encode("utf-8"))}

        return {"allowed": ordered(allowed), "denied": ordered(denied), "hasApplicationManifest": False}


def render_cpp(resolved, function="resolvedGrants"):
    def strings(items):
        return "{" + ", ".join(cxx_string(s) for s in items) + "}"

    def table(name, entries):
        lines = []
        for key, grants in entries.items():
            lines.append(f"  g.{name}.emplace({cxx_string(key)}, std::vector<CommandGrant>{{")
            for grant in grants:
                ctx = grant["context"]
                if ctx["kind"] == "local":
                    c = "GrantContext::local()"
                else:
                    c = f"GrantContext::remote({cxx_string(ctx['urlPattern'])})"
                lines.append(f"      CommandGrant{{{c}, {strings(grant['windows'])}, "
                             f"{strings(grant['webviews'])}, std::nullopt}},")
            lines.append("  });")
        return "\n".join(lines)

    body = "\n".join(x for x in (table("allowed", resolved["allowed"]), table("denied", resolved["denied"])) if x)
    return f"""// Generated by tools/resolve_capabilities.py. Do not edit.
#include "bridge/authority/grants.h"

namespace ph::generated {{
namespace {{

using ph::bridge::CommandGrant;
using ph::bridge::GrantContext;

ph::bridge::ResolvedGrants build() {{
  ph::bridge::ResolvedGrants g;
{body}
  g.hasApplicationManifest = {"true" if resolved["hasApplicationManifest"] else "false"};
  return g;
}}

}}  // namespace

const ph::bridge::ResolvedGrants& {function}() {{
  static const ph::bridge::ResolvedGrants grants = build();
  return grants;
}}

}}  // namespace ph::generated
"""


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description="Resolve capabilities against the permission catalogue.")
    parser.add_argument("--catalogue", required=True)
    parser.add_argument("--capabilities", default="")
    parser.add_argument("--out", help="generated C++ unit")
    parser.add_argument("--json", help="resolved tables as JSON")
    parser.add_argument("--function", default="resolvedGrants",
                        help="name of the generated function in ph::generated")
    args = parser.parse_args(argv[1:])
    if not args.function.isidentifier():
        sys.stderr.write(f"resolve_capabilities: error: --function must be a C++ identifier\n")
        return 2
    try:
        modules = load_catalogue(args.catalogue)
    except CatalogueError as e:
        sys.stderr.write(f"resolve_capabilities: error: {args.catalogue}: {e}\n")
        return 1
    try:
        capabilities = read_capabilities(args.capabilities) if args.capabilities else []
        resolved = Resolver(modules).resolve(capabilities)
    except CapabilityError as e:
        sys.stderr.write(f"resolve_capabilities: error: {args.capabilities}: {e}\n")
        return 1
    if args.out:
        write_if_changed(args.out, render_cpp(resolved, args.function))
    if args.json:
        write_if_changed(args.json, json.dumps(resolved, indent=2, ensure_ascii=False) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

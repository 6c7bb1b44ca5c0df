#!/usr/bin/env python3
"""Compile the permission catalogue (data/catalogue.json) into a C++ table.

Usage: gen_catalogue.py <catalogue.json> <out.cpp>
       gen_catalogue.py --check <catalogue.json>

The data is checked before anything is written; any violation of the naming
rule, of the stored orders or of the expected totals fails with a message
naming the module and the entry.
"""
import json
import re
import sys

# Totals the compiled catalogue must have.
EXPECTED_MODULES = 10
EXPECTED_PERMISSIONS = 330
EXPECTED_COMMANDS = 165
EXPECTED_DEFAULT_SETS = 10

COMMAND_RE = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")
MODULE_KEY_RE = re.compile(r"^core(:[a-z][a-z0-9]*(_[a-z0-9]+)*)?$")
IDENTIFIER_RE = re.compile(r"^[a-z][a-z0-9]*(-[a-z0-9]+)*$")


class CatalogueError(Exception):
    pass


def _bytes(s):
    return s.encode("utf-8")


def _check_sorted_unique(items, what):
    for a, b in zip(items, items[1:]):
        if _bytes(a) >= _bytes(b):
            if a == b:
                raise CatalogueError(f"{what}: duplicate entry '{a}'")
            raise CatalogueError(f"{what}: '{b}' is stored after '{a}' but sorts before it (byte-wise order required)")


def _string_list(value, what):
    if not isinstance(value, list) or not all(isinstance(x, str) for x in value):
        raise CatalogueError(f"{what}: expected a list of strings")
    return value


def load_catalogue(path):
    """Read and check the catalogue; returns the list of module dicts."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, json.JSONDecodeError) as e:
        raise CatalogueError(f"cannot read {path}: {e}")
    modules = data.get("modules") if isinstance(data, dict) else None
    if not isinstance(modules, list):
        raise CatalogueError(f"{path}: expected an object with a \"modules\" list")
    check_catalogue(modules)
    return modules


def check_catalogue(modules):
    keys = []
    for m in modules:
        if not isinstance(m, dict) or not isinstance(m.get("key"), str):
            raise CatalogueError("every module needs a string \"key\"")
        keys.append(m["key"])
    _check_sorted_unique(keys, "module keys")
    by_key = {m["key"]: m for m in modules}

    for m in modules:
        key = m["key"]
        where = f"module '{key}'"
        if not MODULE_KEY_RE.match(key):
            raise CatalogueError(f"{where}: a module key is \"core\" or \"core:\" followed by a lower snake case name")
        unknown = set(m) - {"key", "commands", "defaultSet", "permissionSets", "permissions"}
        if unknown:
            raise CatalogueError(f"{where}: unknown fields {sorted(unknown)}")
        commands = _string_list(m.get("commands", []), f"{where} commands")
        for c in commands:
            if not COMMAND_RE.match(c):
                raise CatalogueError(f"{where}: command '{c}' is not lower snake case")
        _check_sorted_unique(commands, f"{where} commands")
        if key == "core" and commands:
            raise CatalogueError(f"{where}: the module \"core\" has no commands of its own")
        if m.get("permissionSets", {}) != {}:
            raise CatalogueError(f"{where}: only the default permission set is supported")

        perms = m.get("permissions", [])
        if not isinstance(perms, list):
            raise CatalogueError(f"{where}: \"permissions\" must be a list")
        ids = []
        for p in perms:
            if not isinstance(p, dict) or not isinstance(p.get("identifier"), str):
                raise CatalogueError(f"{where}: every permission needs a string \"identifier\"")
            unknown = set(p) - {"identifier", "allowCommands", "denyCommands"}
            if unknown:
                raise CatalogueError(f"{where} permission '{p['identifier']}': unknown fields {sorted(unknown)}")
            _string_list(p.get("allowCommands", []), f"{where} permission '{p['identifier']}' allowCommands")
            _string_list(p.get("denyCommands", []), f"{where} permission '{p['identifier']}' denyCommands")
            ids.append(p["identifier"])
        _check_sorted_unique(ids, f"{where} permissions")

        # Naming rule: exactly allow-<c> and deny-<c> per command c, hyphenated.
        expected = {}
        for c in commands:
            h = c.replace("_", "-")
            expected["allow-" + h] = ([c], [])
            expected["deny-" + h] = ([], [c])
        for p in perms:
            pid = p["identifier"]
            if pid not in expected:
                raise CatalogueError(
                    f"{where}: permission '{pid}' does not follow the naming rule "
                    f"(only allow-<command> and deny-<command> for the module's commands, underscores as hyphens)")
            allow, deny = expected[pid]
            got = (p.get("allowCommands", []), p.get("denyCommands", []))
            if got != (allow, deny):
                raise CatalogueError(
                    f"{where}: permission '{pid}' must have allowCommands {allow} and denyCommands {deny}, "
                    f"has {got[0]} and {got[1]}")
        missing = sorted(set(expected) - set(ids))
        if missing:
            raise CatalogueError(f"{where}: missing permissions {missing}")

        ds = m.get("defaultSet")
        if ds is not None:
            if not isinstance(ds, dict) or ds.get("identifier") != "default":
                raise CatalogueError(f"{where}: the default set must have identifier \"default\"")
            if not isinstance(ds.get("description", ""), str):
                raise CatalogueError(f"{where}: default set description must be a string")
            members = _string_list(ds.get("members", []), f"{where} default set members")
            if len(set(members)) != len(members):
                raise CatalogueError(f"{where}: default set lists a member twice")
            for member in members:
                check_member(by_key, key, member, where)

    totals = (
        len(modules),
        sum(len(m.get("permissions", [])) for m in modules),
        sum(len(m.get("commands", [])) for m in modules),
        sum(1 for m in modules if m.get("defaultSet") is not None),
    )
    expected_totals = (EXPECTED_MODULES, EXPECTED_PERMISSIONS, EXPECTED_COMMANDS, EXPECTED_DEFAULT_SETS)
    if totals != expected_totals:
        raise CatalogueError(
            "catalogue totals (modules, permissions, commands, default sets) are %s, expected %s" % (totals, expected_totals))


def check_member(by_key, module_key, member, where):
    """A set member is a permission of the same module, or <module key>:<id>."""
    if ":" not in member:
        target, ident = module_key, member
    else:
        target, _, ident = member.rpartition(":")
    m = by_key.get(target)
    if m is None:
        raise CatalogueError(f"{where}: default set member '{member}' names an unknown module '{target}'")
    if ident == "default":
        if m.get("defaultSet") is None:
            raise CatalogueError(f"{where}: default set member '{member}': module '{target}' has no default set")
        if target == module_key:
            raise CatalogueError(f"{where}: default set member '{member}' refers to its own set")
        return
    if not any(p["identifier"] == ident for p in m.get("permissions", [])):
        raise CatalogueError(f"{where}: default set member '{member}' names an unknown permission")


def cxx_string(s):
    out = []
    for ch in s.encode("utf-8"):
        c = chr(ch)
        if c in "\\\"":
            out.append("\\" + c)
        elif 0x20 <= ch < 0x7F and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % ch)
    return '"' + "".join(out) + '"'


def render(modules):
    pool = []

    def span(items):
        if not items:
            return "{}"
        start = len(pool)
        pool.extend(items)
        return "{kStrings + %d, %d}" % (start, len(items))

    perm_blocks = []
    module_rows = []
    for i, m in enumerate(modules):
        commands = span(m.get("commands", []))
        rows = []
        for p in m.get("permissions", []):
            rows.append("    {%s, %s, %s}," % (
                cxx_string(p["identifier"]) + "sv",
                span(p.get("allowCommands", [])),
                span(p.get("denyCommands", []))))
        if rows:
            perm_blocks.append("constexpr RawPermission kPermissions%d[] = {\n%s\n};" % (i, "\n".join(rows)))
            perms = "kPermissions%d" % i
        else:
            perms = "{}"
        ds = m.get("defaultSet")
        members = span(ds.get("members", [])) if ds is not None else "{}"
        module_rows.append("    {%ssv, %s, %s, %s, %s}," % (
            cxx_string(m["key"]), commands, perms, "true" if ds is not None else "false", members))

    strings = "\n".join("    %ssv," % cxx_string(s) for s in pool)
    return f"""// Generated by tools/gen_catalogue.py from data/catalogue.json. Do not edit.
#include "bridge/authority/catalogue.h"

namespace ph::bridge::catalogue_table {{
namespace {{

using namespace std::string_view_literals;

constexpr std::string_view kStrings[] = {{
{strings}
}};

{chr(10).join(perm_blocks)}

constexpr RawModule kModules[] = {{
{chr(10).join(module_rows)}
}};

}}  // namespace

std::span<const RawModule> modules() {{ return kModules; }}

}}  // namespace ph::bridge::catalogue_table
"""


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        src, out = argv[2], None
    elif len(argv) == 3:
        src, out = argv[1], argv[2]
    else:
        sys.stderr.write(__doc__)
        return 2
    try:
        modules = load_catalogue(src)
    except CatalogueError as e:
        sys.stderr.write(f"gen_catalogue: error: {src}: {e}\n")
        return 1
    if out is not None:
        text = render(modules)
        try:
            with open(out, encoding="utf-8") as f:
                if f.read() == text:
                    return 0
        except OSError:
            pass
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

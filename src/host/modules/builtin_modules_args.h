// Argument reading shared by the built-in module commands.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/authority/module_registry.h"
#include "host/modules/builtin_modules.h"

namespace ph::host::module_args {

using bridge::Json;

// The arguments object of a call, or null when the body is not a JSON
// object (raw bytes, an array ...).
inline const Json* object(const bridge::CommandInvocation& call) {
  if (!call.request.body.isJson()) return nullptr;
  const Json& body = call.request.body.json();
  return body.is_object() ? &body : nullptr;
}

inline void refuse(const bridge::CommandInvocation& call, std::string message) {
  call.reply(bridge::BridgeResponse::refusal(std::move(message)));
}

inline void okNull(const bridge::CommandInvocation& call) { call.reply(bridge::BridgeResponse::okJson("null")); }

// A member of the arguments: nullptr when absent (or the body is no object).
inline const Json* member(const bridge::CommandInvocation& call, std::string_view name) {
  const Json* args = object(call);
  if (!args) return nullptr;
  auto it = args->find(name);
  return it == args->end() ? nullptr : &*it;
}

// A required string member; refuses the call and returns nullopt otherwise.
inline std::optional<std::string> requiredString(const bridge::CommandInvocation& call, std::string_view name) {
  const Json* v = member(call, name);
  if (!v) {
    refuse(call, invalidArgsMessage(name, call.command, "missing required key " + std::string(name)));
    return std::nullopt;
  }
  if (!v->is_string()) {
    refuse(call, invalidArgsMessage(name, call.command, "expected a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

// The `label` member when it is present and not null, else `own` (the
// caller's own label); refuses the call and returns nullopt when `label` is
// not a string.
inline std::optional<std::string> labelOr(const bridge::CommandInvocation& call, std::string_view own) {
  const Json* v = member(call, "label");
  if (!v || v->is_null()) return std::string(own);
  if (!v->is_string()) {
    refuse(call, invalidArgsMessage("label", call.command, "expected a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

// An integer member within [min, max]; `optional` members may be absent or
// null. Refuses the call on a bad value.
struct IntArg {
  bool ok = false;
  std::optional<int64_t> value;
};
inline IntArg integer(const bridge::CommandInvocation& call, std::string_view name, int64_t min, int64_t max,
                      bool optional) {
  const Json* v = member(call, name);
  if (!v || v->is_null()) {
    if (optional) return {true, std::nullopt};
    refuse(call, invalidArgsMessage(name, call.command, "missing required key " + std::string(name)));
    return {};
  }
  std::optional<int64_t> n;
  if (v->is_number_integer()) {
    if (v->is_number_unsigned()) {
      uint64_t u = v->get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) n = static_cast<int64_t>(u);
    } else {
      n = v->get<int64_t>();
    }
  }
  if (!n || *n < min || *n > max) {
    refuse(call, invalidArgsMessage(name, call.command,
                                    "expected an integer from " + std::to_string(min) + " to " + std::to_string(max)));
    return {};
  }
  return {true, n};
}

}  // namespace ph::host::module_args

// The event module: page listeners and page-originated events.
#include <cstdint>
#include <limits>

#include "host/modules/builtin_modules.h"
#include "host/modules/builtin_modules_args.h"

namespace ph::host {

namespace args = module_args;
using bridge::CommandInvocation;
using bridge::Json;

std::string invalidArgsMessage(std::string_view arg, std::string_view command, std::string_view problem) {
  std::string m = "invalid args `";
  m += arg;
  m += "` for command `";
  m += command;
  m += "`: ";
  m += problem;
  return m;
}

namespace {

// The event name argument, checked against the event-name rule.
std::optional<std::string> eventName(const CommandInvocation& call) {
  // On failure requiredString has already answered the call, as the refusal below does, so nullopt
  // tells the command handler to return without replying again.
  auto name = args::requiredString(call, "event");
  if (!name) return std::nullopt;
  if (auto ok = checkEventNameArgument(*name); !ok) {
    args::refuse(call, ok.error().message);
    return std::nullopt;
  }
  return name;
}

// Reads the required target, answering the call itself when it is bad. A plain string becomes an
// AnyLabel target only with labelAllowed, which emit_to sets and listen does not. A JSON null
// counts as present, so it goes to targetFromJson and is not reported as a missing key.
std::optional<EventTarget> target(const CommandInvocation& call, bool labelAllowed) {
  const Json* v = args::member(call, "target");
  if (!v) {
    args::refuse(call, invalidArgsMessage("target", call.command, "missing required key target"));
    return std::nullopt;
  }
  if (labelAllowed && v->is_string()) return EventTarget::anyLabel(v->get<std::string>());
  auto parsed = targetFromJson(*v);
  if (!parsed) {
    args::refuse(call, invalidArgsMessage("target", call.command, parsed.error().message));
    return std::nullopt;
  }
  return *parsed;
}

// An absent payload and an explicit null both reach the listeners as JSON null.
Json payload(const CommandInvocation& call) {
  const Json* v = args::member(call, "payload");
  return v ? *v : Json(nullptr);
}

}  // namespace

void addEventCommands(bridge::Module& module, const BuiltinServices& services) {
  // The handlers copy this pointer and hold nothing of `services`, so the hub must live as long as
  // they can be called.
  EventHub* events = services.events;

  module.command("listen", [events](CommandInvocation&& call) {
    auto name = eventName(call);
    if (!name) return;
    auto t = target(call, false);
    if (!t) return;
    // The upper bound, 4294967295, keeps the narrowing cast below lossless. As the argument is not
    // optional, ok also means that value is set.
    auto handler = args::integer(call, "handler", 0, std::numeric_limits<uint32_t>::max(), false);
    if (!handler.ok) return;
    uint64_t id =
        events->listen(call.webviewLabel, std::move(*name), std::move(*t), static_cast<uint32_t>(*handler.value));
    call.reply(bridge::BridgeResponse::okJson(std::to_string(id)));
  });

  module.command("unlisten", [events](CommandInvocation&& call) {
    auto name = eventName(call);
    if (!name) return;
    // Ids are read as int64_t, hence this maximum. Negative numbers are refused here, as the cast
    // to uint64_t would turn -1 into a huge id.
    auto id = args::integer(call, "eventId", 0, std::numeric_limits<int64_t>::max(), false);
    if (!id.ok) return;
    // Removing a listener that is already gone is not an error.
    events->unlisten(call.webviewLabel, *name, static_cast<uint64_t>(*id.value));
    args::okNull(call);
  });

  module.command("emit", [events](CommandInvocation&& call) {
    auto name = eventName(call);
    if (!name) return;
    if (auto ok = events->emitToAll(*name, payload(call)); !ok) return args::refuse(call, ok.error().message);
    args::okNull(call);
  });

  module.command("emit_to", [events](CommandInvocation&& call) {
    // The target is checked before the event name, the reverse of listen, so a call with both
    // wrong is refused for its target.
    auto t = target(call, true);
    if (!t) return;
    auto name = eventName(call);
    if (!name) return;
    if (auto ok = events->emitTo(*t, *name, payload(call)); !ok) return args::refuse(call, ok.error().message);
    args::okNull(call);
  });
}

bridge::Module eventModule(const BuiltinServices& services) {
  bridge::Module module("event");
  addEventCommands(module, services);
  return module;
}

}  // namespace ph::host

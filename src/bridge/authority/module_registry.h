// The module registry: named modules of commands that pages call as
// "plugin:<module>|<command>", and the application's own (bare) commands.
//
// Registering a module (start-up, main thread):
//
//   bridge::Module events("event");
//   events.command("listen", [state](bridge::CommandInvocation&& call) {
//     const bridge::Json& args = call.request.body.json();   // check isJson() first
//     ...
//     call.reply(bridge::BridgeResponse::okJson("42"));      // any thread, once
//   });
//   registry.registerModule(std::move(events));
//
// A handler owns the call once it runs: it answers through `call.reply`,
// now or later from any thread (keep a copy of the ReplySink for later). A
// handler that returns or throws without answering does not leave the page
// waiting: dispatch answers with an error (see dispatch.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/authority/call_authority.h"
#include "bridge/bridge_types.h"
#include "bridge/transport/reply_sink.h"

namespace ph::bridge {

// Runs a script in a web view's main frame, fire and forget. Callable from
// any thread: the evaluation is posted to the main thread and skipped when
// the web view is gone by then.
using ScriptEvaluator = std::function<void(std::string script)>;

// One call handed to a command handler.
struct CommandInvocation {
  // The command name: for a module command the part after "|" (without
  // prefix and module), for an application command the full name.
  std::string command;
  BridgeRequest request;     // cmd, body, headers, url, callback ids
  std::string webviewLabel;  // the web view the call came in on
  std::string windowLabel;   // the window that holds it
  CallOrigin origin;
  // The grants that allowed the call (with their scope ids), or nullopt when
  // the command is exempt from the permission check.
  std::optional<std::vector<CommandGrant>> grants;
  ReplySink reply;
  ScriptEvaluator evaluateScript;  // evaluates in the calling web view
};

using CommandHandler = std::function<void(CommandInvocation&& call)>;

// A named module: its command table.
class Module {
 public:
  explicit Module(std::string name) : name_(std::move(name)) {}
  // Adds (or replaces) the handler of one command.
  Module& command(std::string name, CommandHandler handler);

  const std::string& name() const { return name_; }
  const CommandHandler* find(std::string_view command) const;

 private:
  std::string name_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
};

// The refusal a handler gives when a registered state value it needs was
// never registered.
std::string stateNotManagedMessage(std::string_view field, std::string_view command);

class ModuleRegistry {
 public:
  // Adds a module. Modules are offered calls in registration order; the
  // first one with the called name takes them.
  void registerModule(Module module);
  // Adds a bare application command. None are registered in this program.
  void registerApplicationCommand(std::string name, CommandHandler handler);

  enum class Lookup { Found, ModuleNotFound, CommandNotFound };
  struct Found {
    Lookup result = Lookup::ModuleNotFound;
    CommandHandler handler;  // set when Found
  };
  // Looks up a module command under the registry lock and returns a copy of
  // its handler; the handler runs after the lock is released.
  Found findModuleCommand(std::string_view module, std::string_view command) const;
  // The handler of an application command, or an empty function.
  CommandHandler findApplicationCommand(std::string_view name) const;

  std::vector<std::string> moduleNames() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Module> modules_;
  std::map<std::string, CommandHandler, std::less<>> applicationCommands_;
};

}  // namespace ph::bridge

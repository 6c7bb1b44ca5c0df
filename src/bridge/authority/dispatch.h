// Dispatch: the one door every decoded call passes. It checks the invoke
// key, asks the call authority, parses the command name and hands the call
// to the handler that owns it, or answers with a refusal.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/authority/call_authority.h"
#include "bridge/authority/module_registry.h"
#include "bridge/bridge_types.h"
#include "bridge/rate_limited_lines.h"
#include "bridge/transport/reply_sink.h"

namespace ph::bridge {

// The one module command that is exempt from the permission check.
inline constexpr std::string_view kChannelModule = "__VANTLE_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__VANTLE_CHANNEL__|fetch";

struct ParsedCommand {
  bool isModule = false;
  std::string_view module;   // module commands only
  std::string_view command;  // module commands: the command name; else the full name
};

// "plugin:<module>|<command>" is a module command: the rest after "plugin:" is
// cut at the first "|"; the piece after it runs to the next "|" or the end
// (anything after a second "|" is ignored); without "|" the whole rest is the
// module and the command is empty. Every other name is an application command.
ParsedCommand parseCommandName(std::string_view cmd);

// Whether a received key is too much like the expected one to be shown: it
// has four or more of the key's characters in their places, or a run of
// four or more characters that also stands in the key.
bool resemblesInvokeKey(std::string_view received, std::string_view expected);

// The standard-error line for a call with a wrong invoke key. It names
// __VANTLE_INVOKE_KEY__ and shows the received key (escaped, and shortened
// when very long), unless the key resembles the expected one: then only its
// length is shown, so that no part of the expected key reaches the log.
std::string wrongInvokeKeyLine(std::string_view received, std::string_view expected = {});
// The same line for a call that carried no key at all.
std::string missingInvokeKeyLine();
// The line that stands for `count` wrong-key lines held back by the rate limit.
std::string heldBackInvokeKeyLines(std::size_t count);

// Where the call came in.
struct CallContext {
  std::string webviewLabel;
  std::string windowLabel;
  ScriptEvaluator evaluateScript;  // evaluates in that web view; any thread
};

class Dispatcher {
 public:
  // `errorLine` receives the wrong-key line (without newline); by default it
  // is written to standard error. Either way at most RateLimitedLines::kBurst
  // such lines a minute reach it, and one that counts the others.
  Dispatcher(InvokeKey invokeKey, std::shared_ptr<const CallAuthority> authority,
             std::shared_ptr<const ModuleRegistry> registry, std::function<void(std::string_view line)> errorLine = {});

  // Main thread. Answers through `sink` at most once; releases it unanswered
  // only when the invoke key is wrong.
  void dispatch(CallContext context, BridgeRequest request, ReplySink sink) const;

  // The invoke key check on its own, for transports that must know who is
  // calling before they read the rest of a call: true when `presented` is
  // the key; otherwise writes the wrong-key line and answers false.
  bool admits(std::string_view presented) const;
  // A call refused before it was read, for a key that is not the invoke key
  // (`presented`), or for no key at all (nullopt): writes the wrong-key line.
  void refuse(std::optional<std::string_view> presented) const;

 private:
  InvokeKey invokeKey_;
  std::shared_ptr<const CallAuthority> authority_;
  std::shared_ptr<const ModuleRegistry> registry_;
  std::shared_ptr<RateLimitedLines> errorLines_;
};

}  // namespace ph::bridge

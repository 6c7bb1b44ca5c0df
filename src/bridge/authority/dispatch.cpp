#include "bridge/authority/dispatch.h"

#include <exception>
#include <utility>
#include <vector>

#include "web/log_line.h"

namespace ph::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
constexpr size_t kShownKeyLimit = 256;
// Four characters of the key, in place or in a row, are enough to withhold
// a received value; a value made up independently of the key almost never
// has them.
constexpr size_t kKeyResemblance = 4;

std::string formatMessage(std::string_view before, std::string_view value, std::string_view after) {
  std::string m;
  m.reserve(before.size() + value.size() + after.size());
  m += before;
  m += value;
  m += after;
  return m;
}

// Runs a handler; whatever happens, the page gets an answer: an exception
// becomes an error reply, and a handler that drops its sink unanswered
// triggers the armed fallback.
void runHandler(const CommandHandler& handler, CommandInvocation&& call, const std::string& fullName) {
  ReplySink guard = call.reply;
  guard.setFallback(BridgeResponse::refusal(formatMessage("Command ", fullName, " returned without a reply")));
  try {
    handler(std::move(call));
  } catch (const std::exception& e) {
    guard.reply(BridgeResponse::refusal(formatMessage("Command ", fullName, std::string(" failed: ") + e.what())));
  } catch (...) {
    guard.reply(BridgeResponse::refusal(formatMessage("Command ", fullName, " failed")));
  }
}

}  // namespace

ParsedCommand parseCommandName(std::string_view cmd) {
  if (cmd.substr(0, kPluginPrefix.size()) != kPluginPrefix) {
    return {false, {}, cmd};
  }
  std::string_view rest = cmd.substr(kPluginPrefix.size());
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {true, rest, {}};
  std::string_view module = rest.substr(0, bar);
  std::string_view after = rest.substr(bar + 1);
  size_t second = after.find('|');
  return {true, module, second == std::string_view::npos ? after : after.substr(0, second)};
}

bool resemblesInvokeKey(std::string_view received, std::string_view expected) {
  if (expected.empty() || received.empty()) return false;
  // Characters in the same places: a key with a few characters changed.
  size_t samePlace = 0;
  for (size_t i = 0; i < received.size() && i < expected.size(); ++i) {
    if (received[i] == expected[i]) ++samePlace;
  }
  if (samePlace >= kKeyResemblance) return true;
  // A run of the key anywhere: a truncated, shifted or embedded key.
  // Longest common substring, one row of the table at a time.
  std::vector<size_t> previous(expected.size() + 1, 0);
  std::vector<size_t> current(expected.size() + 1, 0);
  for (char r : received) {
    for (size_t j = 1; j <= expected.size(); ++j) {
      current[j] = r == expected[j - 1] ? previous[j - 1] + 1 : 0;
      if (current[j] >= kKeyResemblance) return true;
    }
    std::swap(previous, current);
  }
  return false;
}

std::string wrongInvokeKeyLine(std::string_view received, std::string_view expected) {
  std::string_view shown = received.substr(0, kShownKeyLimit);
  std::string line = "ipc call refused: wrong __VANTLE_INVOKE_KEY__ received: ";
  if (resemblesInvokeKey(shown, expected)) {
    // Whatever resembles the key stays out of the log, whole.
    line += "[" + std::to_string(received.size()) + " bytes withheld: too close to the expected key]";
    return line;
  }
  // The key comes from the page: escaped, so that it cannot forge further
  // lines, terminal control sequences or a reordered line, and short.
  line += '"' + web::escapeLogText(shown) + '"';
  if (kShownKeyLimit < received.size()) {
    line += " (first " + std::to_string(kShownKeyLimit) + " of " + std::to_string(received.size()) + " bytes)";
  }
  return line;
}

std::string missingInvokeKeyLine() { return "ipc call refused: no __VANTLE_INVOKE_KEY__ received"; }

std::string heldBackInvokeKeyLines(std::size_t count) {
  return "ipc call refused: " + std::to_string(count) +
         " more calls with a wrong or missing __VANTLE_INVOKE_KEY__ (lines held back)";
}

Dispatcher::Dispatcher(InvokeKey invokeKey, std::shared_ptr<const CallAuthority> authority,
                       std::shared_ptr<const ModuleRegistry> registry, std::function<void(std::string_view)> errorLine)
    : invokeKey_(std::move(invokeKey)), authority_(std::move(authority)), registry_(std::move(registry)) {
  if (!errorLine) {
    errorLine = web::writeLogLine;
  }
  errorLines_ = std::make_shared<RateLimitedLines>(std::move(errorLine), heldBackInvokeKeyLines);
}

bool Dispatcher::admits(std::string_view presented) const {
  if (invokeKey_.matches(presented)) return true;
  refuse(presented);
  return false;
}

void Dispatcher::refuse(std::optional<std::string_view> presented) const {
  errorLines_->write(presented ? wrongInvokeKeyLine(*presented, invokeKey_.text()) : missingInvokeKeyLine());
}

void Dispatcher::dispatch(CallContext context, BridgeRequest request, ReplySink sink) const {
  // 1. Classify the caller.
  CallOrigin origin = authority_->classify(request.url);

  // 2. The invoke key. A wrong key gets no reply whatever else is wrong.
  if (!admits(request.invokeKey)) {
    sink.release();
    return;
  }

  // 3. The authority, under its lock.
  CallAuthority::Decision decision = authority_->decide(request.cmd, context.windowLabel, context.webviewLabel, origin);

  // 4. The command name.
  ParsedCommand parsed = parseCommandName(request.cmd);

  // 5. The permission gate.
  bool gated = parsed.isModule || decision.hasApplicationManifest || origin.isRemote();
  if (gated && request.cmd != kChannelFetchCommand && !decision.grants) {
    sink.reply(BridgeResponse::refusal(formatMessage("Command ", request.cmd, " not allowed by ACL")));
    return;
  }

  CommandInvocation call{std::string(parsed.command),
                         {},
                         std::move(context.webviewLabel),
                         std::move(context.windowLabel),
                         std::move(origin),
                         std::move(decision.grants),
                         sink,
                         std::move(context.evaluateScript)};

  if (parsed.isModule) {
    // 6. Module command. The handler runs after the registry lock is released.
    std::string module(parsed.module);
    auto found = registry_->findModuleCommand(module, parsed.command);
    if (found.result == ModuleRegistry::Lookup::ModuleNotFound) {
      sink.reply(BridgeResponse::refusal(formatMessage("plugin ", module, " not found")));
      return;
    }
    if (found.result == ModuleRegistry::Lookup::CommandNotFound) {
      sink.reply(BridgeResponse::refusal(formatMessage("Command ", parsed.command, " not found")));
      return;
    }
    std::string fullName = request.cmd;
    call.request = std::move(request);
    sink.release();
    runHandler(found.handler, std::move(call), fullName);
    return;
  }

  // 7. Application command.
  CommandHandler handler = registry_->findApplicationCommand(request.cmd);
  if (!handler) {
    sink.reply(BridgeResponse::refusal(formatMessage("Command ", request.cmd, " not found")));
    return;
  }
  std::string fullName = request.cmd;
  call.request = std::move(request);
  sink.release();
  runHandler(handler, std::move(call), fullName);
}

}  // namespace ph::bridge

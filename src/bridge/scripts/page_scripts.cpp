/*
 * Builds the JavaScript texts that a page receives, from embedded templates and from literal
 * pieces. Native strings become JSON literals first, and renderTemplate then puts them into a
 * template, either inside JSON.parse or as raw text. renderStartupScripts makes the part that web
 * views can share; webViewScripts adds the texts that depend on one view's options, puts all of
 * them in order and wraps each with gatedScript. The listener and event scripts at the end use no
 * template and are joined directly. Nothing is cached here, so the caller keeps the
 * StartupScripts.
 */
#include "bridge/scripts/page_scripts.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "bridge/transport/call_limits.h"

namespace ph::bridge {
namespace {

// A placeholder with this prefix is filled through JSON.parse; one with another name is filled as
// raw text.
constexpr std::string_view kValuePrefix = "__TEMPLATE_";

// The embedded sources are part of the build; a missing one is a build defect.
std::string_view requireScript(std::string_view name) {
  std::string_view source = embeddedScript(name);
  // An embedded script with no text is treated like a missing one, since both give an empty view.
  if (source.empty()) {
    // The name is a view that need not end in a zero byte, so its length is passed as the
    // precision.
    std::fprintf(stderr, "page script \"%.*s\" is not embedded in this build\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  return source;
}

std::string render(std::string_view name, std::initializer_list<TemplateFill> fills) {
  return renderTemplate(requireScript(name), std::span<const TemplateFill>(fills.begin(), fills.size()));
}

// Script text without its trailing line break, for raw insertion.
std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string wrapInFunction(std::string_view script) {
  std::string wrapped = "(function () { ";
  wrapped += script;
  // The line break keeps a closing `//` comment in the script from swallowing the "})();" that
  // follows.
  if (!script.empty() && script.back() != '\n') wrapped += '\n';
  wrapped += " })();";
  return wrapped;
}

std::string idList(std::span<const uint64_t> ids) {
  std::string list = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) list += ',';
    list += std::to_string(ids[i]);
  }
  list += ']';
  return list;
}

}  // namespace

std::string escapeSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // U+2028 and U+2029 (E2 80 A8/A9) end a line inside a string literal
        // in older engines; write them as escapes.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Skips the two bytes after 0xE2; the loop's own increment steps past 0xE2 itself. A
          // sequence cut off at the end of the text fails the length test above and is copied byte
          // by byte.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

// For {"a":"it's"} the result is JSON.parse('{"a":"it\'s"}'). The text isn't checked here, so
// invalid JSON shows up as an exception when the page runs the script.
std::string jsonParseExpression(std::string_view jsonText) {
  return "JSON.parse('" + escapeSingleQuoted(jsonText) + "')";
}

std::string jsonStringLiteral(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Each fill searches the whole text, including what earlier fills inserted, so a raw script can
// bring placeholders that later fills complete. The order of `fills` is therefore part of the
// result. Names are matched as plain substrings.
std::string renderTemplate(std::string_view source, std::span<const TemplateFill> fills) {
  std::string text(source);
  for (const TemplateFill& fill : fills) {
    // An empty name would match at the same position again and again, and the loop below would not
    // end.
    if (fill.name.empty()) continue;
    const bool isValue = fill.name.starts_with(kValuePrefix);
    const std::string replacement = isValue ? jsonParseExpression(fill.value) : std::string(fill.value);
    std::string next;
    next.reserve(text.size());
    size_t from = 0;
    // The search resumes after the match in the old text, so a replacement that contains its own
    // placeholder name isn't filled again by the same fill.
    for (size_t at = text.find(fill.name); at != std::string::npos; at = text.find(fill.name, from)) {
      next.append(text, from, at - from);
      next += replacement;
      from = at + fill.name.size();
    }
    next.append(text, from, std::string::npos);
    text = std::move(next);
  }
  return text;
}

std::string renderTransportScript(std::string_view invokeKey, std::string_view osName) {
  const std::string os = jsonStringLiteral(osName);
  const std::string command = jsonStringLiteral(kFetchChannelDataCommand);
  const std::string key = jsonStringLiteral(invokeKey);
  // The process-message text goes in first so that the later fills reach placeholders inside it.
  // An OS name of linux passes through two forms: the literal "linux" with its quotes, then
  // JSON.parse('"linux"'). The two numbers are valid JSON as they are, and their temporary strings
  // last until this return statement has finished.
  return render("transport", {
                                 {"__RAW_process_ipc_message_fn__", trimEnd(requireScript("process_message"))},
                                 {"__TEMPLATE_os_name__", os},
                                 {"__TEMPLATE_fetch_channel_data_command__", command},
                                 {"__TEMPLATE_invoke_key__", key},
                                 {"__TEMPLATE_max_call_bytes__", std::to_string(kMaxCallBytes)},
                                 {"__TEMPLATE_max_message_units__", std::to_string(kMaxPostedUnits)},
                             });
}

std::string renderPathModuleScript(std::string_view separator, std::string_view delimiter) {
  const std::string sep = jsonStringLiteral(separator);
  const std::string delim = jsonStringLiteral(delimiter);
  return render("path_module", {{"__TEMPLATE_sep__", sep}, {"__TEMPLATE_delimiter__", delim}});
}

std::string renderEventModuleScript() {
  const std::string object = jsonStringLiteral(kListenersObjectName);
  return render("event_module", {{"__TEMPLATE_listeners_object__", object}});
}

std::string renderWindowModuleScript(std::string_view osName) {
  const std::string os = jsonStringLiteral(osName);
  return render("window_module", {{"__TEMPLATE_os_name__", os}});
}

std::string renderWebviewModuleScript() { return render("webview_module", {}); }

std::string renderZoomKeyScript(std::string_view osName) {
  const std::string os = jsonStringLiteral(osName);
  return render("zoom_keys", {{"__TEMPLATE_os_name__", os}});
}

StartupScripts renderStartupScripts(std::string_view invokeKey, std::string_view osName) {
  StartupScripts scripts;
  // Kept because the initialization and zoom scripts are rendered later, per web view, and need
  // the name again.
  scripts.osName = std::string(osName);
  scripts.transport = renderTransportScript(invokeKey, osName);
  scripts.modules = {
      renderPathModuleScript("/", ":"),
      renderEventModuleScript(),
      renderWindowModuleScript(osName),
      renderWebviewModuleScript(),
  };
  return scripts;
}

std::string renderCoreScript(std::string_view osName, std::string_view protocolScheme) {
  const std::string os = jsonStringLiteral(osName);
  const std::string scheme = jsonStringLiteral(protocolScheme);
  return render("core", {{"__TEMPLATE_os_name__", os}, {"__TEMPLATE_protocol_scheme__", scheme}});
}

std::string renderInitScript(std::string_view osName, std::string_view protocolScheme, bool freezePrototype) {
  // The pieces are rendered into named strings before the final fill because trimEnd returns a
  // view into its argument; the strings must outlive the render call that reads those views.
  const std::string pattern = render("pattern", {{"__TEMPLATE_pattern__", R"({"pattern":"brownfield"})"}});
  const std::string router = render("call_router", {});
  const std::string core = renderCoreScript(osName, protocolScheme);
  const std::string fnName = jsonStringLiteral(kListenersFunctionName);
  const std::string objectName = jsonStringLiteral(kListenersObjectName);
  const std::string dispatch = render("event_dispatch", {
                                                            {"__TEMPLATE_listeners_object__", objectName},
                                                            {"__TEMPLATE_listeners_function__", fnName},
                                                        });
  // When freezing is off, the empty view simply removes the placeholder, and the freeze script
  // isn't looked up.
  const std::string_view freeze = freezePrototype ? trimEnd(requireScript("freeze_prototype")) : std::string_view();
  return render("init", {
                            {"__RAW_pattern_script__", trimEnd(pattern)},
                            {"__RAW_ipc_script__", trimEnd(router)},
                            {"__RAW_core_script__", trimEnd(core)},
                            {"__RAW_event_dispatch_script__", trimEnd(dispatch)},
                            {"__RAW_freeze_prototype__", freeze},
                        });
}

std::string renderMetadataScript(std::string_view windowLabel, std::string_view webviewLabel) {
  const std::string window = jsonStringLiteral(windowLabel);
  const std::string webview = jsonStringLiteral(webviewLabel);
  // The labels go in raw, so they appear in the script as ordinary quoted string literals, without
  // JSON.parse around them.
  return render("metadata", {{"__RAW_window_label__", window}, {"__RAW_webview_label__", webview}});
}

// The gate is a function that returns early when the document doesn't qualify, so the wrapped
// script doesn't start. Its 'use strict' also covers that script, because strict mode carries into
// nested functions.
std::string gatedScript(std::string_view script, std::span<const std::string> origins) {
  // Read before any script of the page has run: `location` cannot be
  // redefined, and a window's opener is the engine's until the page runs.
  std::string gated = "(function () { 'use strict'; if (window.opener) return; ";
  // With an empty list no origin test is written, and the opener test alone decides. Otherwise an
  // entry must equal location.origin exactly, which has no path and no trailing slash.
  if (!origins.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < origins.size(); ++i) {
      if (i != 0) list += ',';
      list += jsonStringLiteral(origins[i]);
    }
    list += ']';
    gated += "const origins = " + list +
             "; const origin = location.origin; let known = false; "
             "for (let i = 0; i < origins.length; i += 1) if (origins[i] === origin) known = true; "
             "if (!known) return; ";
  }
  // The inner function gives the script its own scope, so a script that declares `origin` or
  // `known` shadows the gate's names and doesn't clash with them.
  gated += wrapInFunction(script);
  gated += " })();";
  return gated;
}

std::vector<platform::UserScript> webViewScripts(const StartupScripts& rendered, const WebViewScriptOptions& options) {
  std::vector<platform::UserScript> scripts;
  // Each source gets a gate of its own, so an early return or an exception in one script doesn't
  // stop the next.
  auto add = [&scripts, &options](std::string source) {
    scripts.push_back(platform::UserScript{gatedScript(source, options.documentOrigins), true});
  };
  if (options.hasMessageHandler) add(std::string(requireScript("webview_ipc")));
  add(std::string(requireScript("root")));
  add(rendered.transport);
  add(renderMetadataScript(options.windowLabel, options.webviewLabel));
  add(renderInitScript(rendered.osName, options.useHttpsScheme ? "https" : "http", options.freezePrototype));
  // Each in a function of its own (the gate's).
  for (const std::string& module : rendered.modules) add(module);
  if (options.zoomHotkeysEnabled) add(renderZoomKeyScript(rendered.osName));
  return scripts;
}

// `options.rendered` has to stay valid only during this call, as the returned scripts own their
// text. A null pointer ends the process.
std::vector<platform::UserScript> webViewScripts(const WebViewScriptOptions& options) {
  if (options.rendered == nullptr) {
    std::fprintf(stderr, "webViewScripts: the start-up scripts were not given\n");
    std::abort();
  }
  return webViewScripts(*options.rendered, options);
}

// Creates what is missing in steps: the global registry, the table of this event, then the entry.
// Event ready with listener 7 and handler 42 ends as registry['ready'][7] holding the target and
// handlerId 42. The tables have no prototype, so an event called constructor isn't mistaken for an
// inherited member. The registry and tables are defined as fixed properties, while the entry is
// configurable, so it can be deleted or defined again.
std::string listenerRegistrationScript(std::string_view eventName, uint64_t listenerId, std::string_view targetJson,
                                       uint32_t handlerId) {
  const std::string event = escapeSingleQuoted(eventName);
  std::string script = "(function () { const registryName = '";
  script += kListenersObjectName;
  script +=
      "'; if (window[registryName] === undefined) { Object.defineProperty(window, registryName, "
      "{ value: Object.create(null) }); } const registry = window[registryName]; "
      "if (registry['";
  script += event;
  script += "'] === undefined) { Object.defineProperty(registry, '";
  script += event;
  script += "', { value: Object.create(null) }); } Object.defineProperty(registry['";
  script += event;
  script += "'], ";
  script += std::to_string(listenerId);
  script += ", { value: { target: ";
  // Inserted unescaped as a JavaScript expression, so it must be complete JSON text; an empty one
  // would break the whole script.
  script += targetJson;
  script += ", handlerId: ";
  script += std::to_string(handlerId);
  script += " }, configurable: true }); })();";
  return script;
}

// Does nothing in a document that lacks the event object, so it can be evaluated before the event
// module has run.
std::string listenerUnregistrationScript(std::string_view eventName, uint64_t listenerId) {
  std::string script =
      "(function () { const events = window.__VANTLE_EVENT_PLUGIN_INTERNALS__; "
      "if (events) { events.unregisterListener('";
  script += escapeSingleQuoted(eventName);
  script += "', ";
  script += std::to_string(listenerId);
  script += "); } })();";
  return script;
}

// The typeof test makes this a no-op in a document without the delivery function. For event ready,
// payload 1 and listeners 3 and 9, the call reads deliver({ event: 'ready', payload: 1 }, [3,9]).
// The payload is inserted as it stands and must be complete JSON text.
std::string eventDeliveryScript(std::string_view eventName, std::string_view payloadJson,
                                std::span<const uint64_t> listenerIds) {
  std::string script = "(function () { const deliver = window['";
  script += kListenersFunctionName;
  script += "']; if (typeof deliver === 'function') { deliver({ event: '";
  script += escapeSingleQuoted(eventName);
  script += "', payload: ";
  script += payloadJson;
  script += " }, ";
  script += idList(listenerIds);
  script += "); } })();";
  return script;
}

}  // namespace ph::bridge

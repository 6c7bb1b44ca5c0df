// Page scripts: the JavaScript every document of a web view's main frame
// receives at document start (bridge globals, transport, callback and
// listener registries, module scripts), plus the script texts the native
// side evaluates in a page at run time (listener registration, event
// delivery).
//
// The .js sources live in src/bridge/scripts/ and are embedded at build
// time. Templates carry two kinds of placeholders:
//   __TEMPLATE_name__  value placeholder: replaced by JSON.parse('<json>')
//                      with the JSON text escaped for a single-quoted string;
//   __RAW_name         raw placeholder: replaced by script text unchanged.
//
// Typical wiring:
//   start-up:   auto rendered = renderStartupScripts(invokeKey, kLinuxOsName);
//   web view:   options.scripts = webViewScripts(rendered, {.windowLabel = "main",
//                                                           .webviewLabel = "main"});
//               (or webViewScripts({.rendered = &rendered, ...}))
//   events:     webView.evaluateScript(eventDeliveryScript(name, json, ids));
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ph::bridge {

// Operating-system name filled into the scripts on this platform.
inline constexpr std::string_view kLinuxOsName = "linux";
// Command the transport always sends over the custom scheme.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__VANTLE_CHANNEL__|fetch";
// Global function that delivers an event to page listeners.
inline constexpr std::string_view kListenersFunctionName = "__internal_unstable_listeners_function_id__";
// Global object holding the page's listener registry.
inline constexpr std::string_view kListenersObjectName = "__internal_unstable_listeners_object_id__";

// One placeholder and its value. For a value placeholder (name starting with
// "__TEMPLATE_") `value` is JSON text; for a raw placeholder (name starting
// with "__RAW_") it is script text inserted as is.
struct TemplateFill {
  std::string_view name;
  std::string_view value;
};

// JSON.parse('...') around `jsonText`, escaped so that the single-quoted
// string holds exactly `jsonText` (backslash, quote, CR, LF, U+2028, U+2029).
std::string jsonParseExpression(std::string_view jsonText);

// Text escaped for the inside of a single-quoted JavaScript string literal.
std::string escapeSingleQuoted(std::string_view text);

// JSON string literal of `text` (non-ASCII written as \u escapes).
std::string jsonStringLiteral(std::string_view text);

// Fills the placeholders one after another, each at every occurrence.
std::string renderTemplate(std::string_view source, std::span<const TemplateFill> fills);

// The embedded source of one script file (without ".js"), or an empty view
// when there is no such file.
std::string_view embeddedScript(std::string_view name);

// ---- rendered at start-up ---------------------------------------------------

// Transport script: process-message function, OS name, fetch-channel-data
// command and invoke key, filled in that order.
std::string renderTransportScript(std::string_view invokeKey, std::string_view osName);

// Module scripts (unwrapped; webViewScripts wraps each in a function).
std::string renderPathModuleScript(std::string_view separator = "/", std::string_view delimiter = ":");
std::string renderEventModuleScript();
std::string renderWindowModuleScript(std::string_view osName);
std::string renderWebviewModuleScript();
std::string renderZoomKeyScript(std::string_view osName);

struct StartupScripts {
  std::string osName;
  std::string transport;
  // Module scripts in module registration order: path, event, window, webview.
  std::vector<std::string> modules;
};

// Everything that is rendered once per process.
StartupScripts renderStartupScripts(std::string_view invokeKey, std::string_view osName = kLinuxOsName);

// ---- per web view -----------------------------------------------------------

struct WebViewScriptOptions {
  const StartupScripts* rendered = nullptr;  // for the one-argument webViewScripts
  std::string_view windowLabel = "main";
  std::string_view webviewLabel = "main";
  bool useHttpsScheme = false;  // protocol scheme of convertFileSrc: "http" or "https"
  bool freezePrototype = false;
  bool hasMessageHandler = true;  // the web view registers the "ipc" message handler
  bool zoomHotkeysEnabled = false;
  // The origins ("https://host:port", "vantle://localhost") whose documents
  // get the bridge; empty: every document's. Whatever they list, a document
  // in a window that another window opened never gets it: such a window
  // shares its opener's page scripts and message handler (the engine's rule),
  // so the bridge could not tell its calls from the opener's.
  std::vector<std::string> documentOrigins;
};

// `script` run only in a document that is to have the bridge (see
// WebViewScriptOptions::documentOrigins): the document's own address is of
// one of `origins` (any, when empty), and no window opened the window.
std::string gatedScript(std::string_view script, std::span<const std::string> origins);

// Pieces of the combined initialization script, exposed for tests.
std::string renderCoreScript(std::string_view osName, std::string_view protocolScheme);
std::string renderInitScript(std::string_view osName, std::string_view protocolScheme, bool freezePrototype);
std::string renderMetadataScript(std::string_view windowLabel, std::string_view webviewLabel);

// The ordered document-start scripts of one web view, all main-frame only:
// web-view layer, root, transport, metadata, combined initialization,
// module scripts (each wrapped), zoom keys when enabled.
std::vector<platform::UserScript> webViewScripts(const StartupScripts& rendered,
                                                 const WebViewScriptOptions& options = {});
// The same with `options.rendered`, which must be set.
std::vector<platform::UserScript> webViewScripts(const WebViewScriptOptions& options);

// ---- evaluated by the native side at run time ----------------------------------

// Registers one page listener in the page's listener registry.
// `eventName` must follow the event-name rule (letters, digits, - / : _);
// `targetJson` is the target's JSON text.
std::string listenerRegistrationScript(std::string_view eventName, uint64_t listenerId, std::string_view targetJson,
                                       uint32_t handlerId);

// Removes the page handler of one listener (the event module's page function).
std::string listenerUnregistrationScript(std::string_view eventName, uint64_t listenerId);

// Delivers one event to the listeners `listenerIds`, in that order.
// `payloadJson` is the payload's JSON text.
std::string eventDeliveryScript(std::string_view eventName, std::string_view payloadJson,
                                std::span<const uint64_t> listenerIds);

}  // namespace ph::bridge

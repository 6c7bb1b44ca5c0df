/*
 * Checks the scripts that set up the bridge inside a page: how values are escaped into them, how
 * placeholders in the embedded templates are filled, and in which order the finished scripts are
 * listed for a webview. The tests follow that path, from the escaping helpers through
 * renderTemplate and renderStartupScripts to webViewScripts, which joins the rendered scripts with
 * the options of one webview. The JavaScript is searched for marker texts and their positions
 * compared; nothing here executes it. The last tests compare the short scripts that deliver events
 * and add or remove listeners.
 */
#include "bridge/scripts/page_scripts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace ph::bridge {
namespace {

bool hasPlaceholder(const std::string& text) {
  return text.find("__TEMPLATE_") != std::string::npos || text.find("__RAW_") != std::string::npos;
}

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(PageScripts, JsonParseExpressionEscapesForSingleQuotes) {
  // The input is already JSON, and the function makes it fit between single quotes. Each backslash
  // is doubled, so JavaScript's reading of the string gives the JSON text back: the two in
  // `"a\\b"` come out as four. Raw line breaks, U+2028 and U+2029 become escapes, while bytes that
  // merely begin like the last two, such as E2 80 A7 or a cut-off E2 80, pass through unchanged.
  const std::vector<EscapeCase> cases = {
      {R"("plain")", R"(JSON.parse('"plain"'))"},
      {R"("it's")", R"(JSON.parse('"it\'s"'))"},
      {R"("a\\b")", R"(JSON.parse('"a\\\\b"'))"},
      {R"("q\"")", R"(JSON.parse('"q\\""'))"},
      {"{\n\"a\":\r1}", R"(JSON.parse('{\n"a":\r1}'))"},
      {"\"\xE2\x80\xA8|\xE2\x80\xA9\"", R"(JSON.parse('"\u2028|\u2029"'))"},
      {"\"\xC3\xA9\xE2\x80\xA7\"", "JSON.parse('\"\xC3\xA9\xE2\x80\xA7\"')"},  // other text unchanged
      {"\"\xE2\x80\"", "JSON.parse('\"\xE2\x80\"')"},                          // truncated sequence at the end
      {"", "JSON.parse('')"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonParseExpression(c.input), c.expected) << c.input;
  }
}

TEST(PageScripts, JsonStringLiteralIsAsciiJson) {
  EXPECT_EQ(jsonStringLiteral("main"), R"("main")");
  EXPECT_EQ(jsonStringLiteral("a'b\"c\\"), R"("a'b\"c\\")");
  EXPECT_EQ(jsonStringLiteral("\xE2\x80\xA8\n"), R"("\u2028\n")");
  EXPECT_EQ(jsonStringLiteral("bad\xFF"), R"("bad\ufffd")");
}

TEST(PageScripts, RenderTemplateFillsValueAndRawPlaceholders) {
  // The prefix decides how a value goes in: `__TEMPLATE_` values are wrapped in JSON.parse,
  // `__RAW_` values are pasted as code. The raw fill here brings in `__TEMPLATE_c__`, which the
  // third fill then replaces, while `__TEMPLATE_d__` has no fill and stays as text.
  const std::vector<TemplateFill> fills = {
      {"__TEMPLATE_a__", R"("x'y")"},
      {"__RAW_b__", "f(__TEMPLATE_c__)"},
      {"__TEMPLATE_c__", "[1]"},
  };
  EXPECT_EQ(renderTemplate("__TEMPLATE_a__ + __TEMPLATE_a__; __RAW_b__; __TEMPLATE_d__", fills),
            R"(JSON.parse('"x\'y"') + JSON.parse('"x\'y"'); f(JSON.parse('[1]')); __TEMPLATE_d__)");
}

TEST(PageScripts, RenderTemplateFillsInOrderAndDoesNotRescanAValue) {
  // An earlier fill is searched by later fills; a value never by its own name.
  const std::vector<TemplateFill> fills = {
      {"__RAW_x", "__RAW_x __RAW_y"},
      {"__RAW_y", "Y"},
  };
  // The fill for x writes `[__RAW_x __RAW_y]` and is then done with its own name; the fill for y
  // turns that into `[__RAW_x Y]`. In reverse order y finds nothing to replace, and the text that
  // x brings in stays as it is.
  EXPECT_EQ(renderTemplate("[__RAW_x]", fills), "[__RAW_x Y]");
  const std::vector<TemplateFill> reversed = {fills[1], fills[0]};
  EXPECT_EQ(renderTemplate("[__RAW_x]", reversed), "[__RAW_x __RAW_y]");
  EXPECT_EQ(renderTemplate("no placeholders", {}), "no placeholders");
  EXPECT_EQ(renderTemplate("", fills), "");
}

TEST(PageScripts, EveryScriptIsEmbedded) {
  for (const char* name : {"webview_ipc", "root", "transport", "process_message", "metadata", "init",
                           "freeze_prototype", "pattern", "call_router", "core", "event_dispatch", "path_module",
                           "event_module", "window_module", "webview_module", "zoom_keys"}) {
    // An unknown name gives an empty text and not an error, so a script that was not embedded
    // would show up just as an empty result.
    EXPECT_FALSE(embeddedScript(name).empty()) << name;
  }
  EXPECT_TRUE(embeddedScript("nope").empty());
  EXPECT_TRUE(embeddedScript("").empty());
}

TEST(PageScripts, TransportScriptCarriesItsValues) {
  const std::string key = "0aZ.-:+=^!/*?&<>()[]";
  const std::string transport = renderTransportScript(key, "linux");
  EXPECT_FALSE(hasPlaceholder(transport));
  EXPECT_NE(transport.find("JSON.parse('\"" + key + "\"')"), std::string::npos);
  EXPECT_NE(transport.find(R"(JSON.parse('"linux"'))"), std::string::npos);
  EXPECT_NE(transport.find(R"(JSON.parse('"plugin:__VANTLE_CHANNEL__|fetch"'))"), std::string::npos);
  EXPECT_NE(transport.find("function processIpcMessage"), std::string::npos);
  // A key with quotes or backslashes stays inside its string.
  const std::string odd = renderTransportScript("a'b\\c", "linux");
  // The one backslash is doubled by the JSON encoding and again by the single-quote escaping,
  // which makes four.
  EXPECT_NE(odd.find(R"(JSON.parse('"a\'b\\\\c"'))"), std::string::npos);
}

// The first statement of a script, past comments and the function wrappers
// that only open a scope ("(function () {").
std::string_view firstStatement(std::string_view text) {
  // Strips blanks and then one line comment or wrapper per pass until something else comes first.
  // The result is a view into the caller's text and must be used while that text exists.
  for (;;) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    if (text.starts_with("//")) {
      size_t end = text.find('\n');
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    } else if (text.starts_with("(function () {")) {
      text.remove_prefix(std::string_view("(function () {").size());
    } else {
      return text;
    }
  }
}

TEST(PageScripts, EveryScriptRunsInStrictMode) {
  // Strict code hides its callers: no getter of the page can climb to a
  // bridge function through Function.caller.
  WebViewScriptOptions options;
  // Turned on so that the optional zoom and freeze code is part of what gets checked.
  options.zoomHotkeysEnabled = true;
  options.freezePrototype = true;
  const StartupScripts rendered = renderStartupScripts("KEY0123456789abcdefg", "linux");
  for (const auto& script : webViewScripts(rendered, options)) {
    EXPECT_TRUE(firstStatement(script.source).starts_with("'use strict';")) << script.source.substr(0, 200);
  }
  // In a joined script the loop above looks at the very first statement only, so these pieces are
  // checked one by one from their embedded text.
  for (const char* name : {"pattern", "call_router", "core", "event_dispatch", "process_message"}) {
    EXPECT_TRUE(firstStatement(embeddedScript(name)).starts_with("'use strict';")) << name;
  }
}

TEST(PageScripts, TheInvokeKeyStandsOnlyInTheTransportClosure) {
  const std::string key = "KEY0123456789abcdefg";
  const StartupScripts rendered = renderStartupScripts(key, "linux");
  size_t count = 0;
  for (const auto& script : webViewScripts(rendered)) {
    for (size_t at = script.source.find(key); at != std::string::npos; at = script.source.find(key, at + 1)) ++count;
  }
  EXPECT_EQ(count, 1u);
  // Held in a constant of the transport's closure; posted messages get it
  // spliced in as their last member, after serialization.
  EXPECT_NE(rendered.transport.find("const invokeKey = JSON.parse('\"" + key + "\"');"), std::string::npos);
  // Splicing the key in last gives the posted text the ending that endsWithInvokeKey looks for on
  // the receiving side.
  EXPECT_NE(rendered.transport.find(R"(',"__VANTLE_INVOKE_KEY__":' + JSON.stringify(invokeKey) + '}')"),
            std::string::npos);
}

TEST(PageScripts, TheBridgeIsGivenOnlyToDocumentsOfItsOriginsInWindowsNobodyOpened) {
  const std::vector<std::string> origins{"https://hall.example", "vantle://localhost"};
  const std::string gated = gatedScript("'use strict';\nwindow.x = 1;", origins);
  // Read from what the page cannot have replaced yet, before anything is defined.
  EXPECT_TRUE(gated.starts_with("(function () { 'use strict'; if (window.opener) return; "));
  EXPECT_NE(gated.find(R"(const origins = ["https://hall.example","vantle://localhost"];)"), std::string::npos);
  EXPECT_NE(gated.find("const origin = location.origin;"), std::string::npos);
  EXPECT_LT(gated.find("if (!known) return;"), gated.find("window.x = 1;"));
  // Without origins, only the opener is asked.
  EXPECT_EQ(gatedScript("x();", {}).find("location"), std::string::npos);
}

TEST(PageScripts, StartupScriptsRenderTheModulesInRegistrationOrder) {
  const StartupScripts rendered = renderStartupScripts("k", "linux");
  EXPECT_EQ(rendered.osName, "linux");
  ASSERT_EQ(rendered.modules.size(), 4u);
  EXPECT_NE(rendered.modules[0].find("'path'"), std::string::npos);
  EXPECT_NE(rendered.modules[0].find(R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"), std::string::npos);
  EXPECT_NE(rendered.modules[1].find("__VANTLE_EVENT_PLUGIN_INTERNALS__"), std::string::npos);
  EXPECT_NE(rendered.modules[1].find("__internal_unstable_listeners_object_id__"), std::string::npos);
  EXPECT_NE(rendered.modules[2].find("data-vantle-drag-region"), std::string::npos);
  EXPECT_NE(rendered.modules[2].find(R"(JSON.parse('"linux"'))"), std::string::npos);
  EXPECT_NE(rendered.modules[3].find("window.print"), std::string::npos);
  for (const auto& module : rendered.modules) EXPECT_FALSE(hasPlaceholder(module));
}

// `what` is the text shown for a case and, with other characters replaced, its test name; `count`
// is the length of the whole script list for those options.
struct ListCase {
  const char* what;
  WebViewScriptOptions options;
  size_t count;
};

// GoogleTest finds this function by its name and uses it to print the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class WebViewScriptList : public ::testing::TestWithParam<ListCase> {};

TEST_P(WebViewScriptList, OrderAndFlags) {
  const ListCase& c = GetParam();
  const StartupScripts rendered = renderStartupScripts("KEY0123456789abcdefg", "linux");
  const auto scripts = webViewScripts(rendered, c.options);
  ASSERT_EQ(scripts.size(), c.count);
  size_t i = 0;
  for (const auto& script : scripts) {
    EXPECT_TRUE(script.mainFrameOnly);
    EXPECT_FALSE(hasPlaceholder(script.source)) << i;
    ++i;
  }
  // From here `i` is a cursor into the list. An optional script moves it on only when its option
  // is set, so the fixed ones after it are found at the right place in every case.
  i = 0;
  if (c.options.hasMessageHandler) {
    EXPECT_NE(scripts[i].source.find("messageHandlers"), std::string::npos);
    EXPECT_NE(scripts[i].source.find("defineProperty(window, 'ipc'"), std::string::npos);
    ++i;
  }
  EXPECT_NE(scripts[i++].source.find("'isVantle'"), std::string::npos);
  EXPECT_EQ(scripts[i++].source, gatedScript(rendered.transport, c.options.documentOrigins));
  const std::string& metadata = scripts[i++].source;
  EXPECT_NE(metadata.find("currentWindow: { label: " + jsonStringLiteral(c.options.windowLabel) + " }"),
            std::string::npos);
  EXPECT_NE(metadata.find("currentWebview: { label: " + jsonStringLiteral(c.options.webviewLabel) + " }"),
            std::string::npos);

  // Combined initialization: freeze, pattern, router, core, event dispatch.
  const std::string& init = scripts[i++].source;
  const size_t pattern = init.find("'__VANTLE_PATTERN__'");
  const size_t router = init.find("defineProperty(internals, 'ipc'");
  const size_t core = init.find("define('invoke', invoke)");
  const size_t dispatch = init.find("JSON.parse('\"__internal_unstable_listeners_function_id__\"')");
  // Each marker must be found first: npos is the largest size_t, so a missing router would
  // otherwise pass the comparison `pattern < router`.
  ASSERT_NE(pattern, std::string::npos);
  ASSERT_NE(router, std::string::npos);
  ASSERT_NE(core, std::string::npos);
  ASSERT_NE(dispatch, std::string::npos);
  EXPECT_LT(pattern, router);
  EXPECT_LT(router, core);
  EXPECT_LT(core, dispatch);
  EXPECT_NE(init.find(R"(JSON.parse('{"pattern":"brownfield"}'))"), std::string::npos);
  const size_t freeze = init.find("Object.freeze(Object.prototype);");
  EXPECT_EQ(freeze != std::string::npos, c.options.freezePrototype);
  if (c.options.freezePrototype) {
    EXPECT_LT(freeze, pattern);
  }
  const std::string scheme = c.options.useHttpsScheme ? "https" : "http";
  EXPECT_NE(init.find("const protocolScheme = JSON.parse('\"" + scheme + "\"')"), std::string::npos);

  for (const auto& module : rendered.modules) {
    EXPECT_EQ(scripts[i++].source, gatedScript(module, c.options.documentOrigins));
  }
  if (c.options.zoomHotkeysEnabled) {
    const std::string& zoom = scripts[i++].source;
    EXPECT_TRUE(zoom.starts_with("(function () { 'use strict'; if (window.opener) return; "));
    EXPECT_NE(zoom.find("set_webview_zoom"), std::string::npos);
  }
  EXPECT_EQ(i, scripts.size());
}

// Nine scripts are the base: message handler, the `isVantle` script, transport, metadata,
// initialization and four modules. Leaving out the handler gives 8, and zoom keys add a tenth.
// Labels, scheme, freezing and origins change the texts but not the count.
INSTANTIATE_TEST_SUITE_P(
    PageScripts, WebViewScriptList,
    ::testing::Values(
        ListCase{"defaults", {}, 9}, ListCase{"no message handler", {.hasMessageHandler = false}, 8},
        ListCase{"zoom keys", {.zoomHotkeysEnabled = true}, 10},
        ListCase{"labels, https, frozen prototype",
                 {.windowLabel = "w'1", .webviewLabel = "v\"2", .useHttpsScheme = true, .freezePrototype = true},
                 9},
        ListCase{"documents of the application's origins",
                 {.documentOrigins = {"https://hall.example", "vantle://localhost"}},
                 9}),
    [](const auto& info) {
      std::string name;
      // Parameterized test names must be made of letters, digits and underscores, so `zoom keys`
      // becomes `zoom_keys`. The cast matters because isalnum has undefined behaviour for negative
      // char values.
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(PageScripts, OneArgumentFormTakesTheRenderedScriptsFromTheOptions) {
  const StartupScripts rendered = renderStartupScripts("k", "linux");
  // The options hold just a pointer to the rendered scripts, so those must outlive the call.
  const auto viaOptions = webViewScripts({.rendered = &rendered, .windowLabel = "w", .zoomHotkeysEnabled = true});
  const auto direct = webViewScripts(rendered, {.windowLabel = "w", .zoomHotkeysEnabled = true});
  ASSERT_EQ(viaOptions.size(), direct.size());
  for (size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(viaOptions[i].source, direct[i].source) << i;
}

TEST(PageScripts, EventDeliveryScript) {
  // The last id is 2^32, one past the 32-bit range, so an id narrowed on the way would print as 0.
  const std::vector<uint64_t> ids = {3, 1, 4294967296ull};
  EXPECT_EQ(eventDeliveryScript("vantle://resize", R"({"width":1,"height":2})", ids),
            "(function () { const deliver = window['__internal_unstable_listeners_function_id__']; "
            "if (typeof deliver === 'function') { deliver({ event: 'vantle://resize', payload: "
            R"({"width":1,"height":2})"
            " }, [3,1,4294967296]); } })();");
  EXPECT_NE(eventDeliveryScript("vantle://focus", "null", {}).find("payload: null }, []);"), std::string::npos);
  // Names outside the event-name rule cannot leave their string.
  EXPECT_NE(eventDeliveryScript("a'b", "null", ids).find(R"(event: 'a\'b')"), std::string::npos);
}

TEST(PageScripts, ListenerRegistrationScript) {
  // The registry objects are defined without `configurable`, so they cannot be deleted or
  // redefined, while a listener's entry has it and can be removed later. The handler id 4000000000
  // does not fit a signed 32-bit integer, so a signed conversion would show here as a negative
  // number.
  const std::string script = listenerRegistrationScript("vantle://move", 12, R"({"kind":"Any"})", 4000000000u);
  EXPECT_EQ(script,
            "(function () { const registryName = '__internal_unstable_listeners_object_id__'; "
            "if (window[registryName] === undefined) { Object.defineProperty(window, registryName, "
            "{ value: Object.create(null) }); } const registry = window[registryName]; "
            "if (registry['vantle://move'] === undefined) { Object.defineProperty(registry, 'vantle://move', "
            "{ value: Object.create(null) }); } Object.defineProperty(registry['vantle://move'], 12, "
            R"({ value: { target: {"kind":"Any"}, handlerId: 4000000000 }, configurable: true }); })();)");
  EXPECT_EQ(listenerUnregistrationScript("vantle://move", 12),
            "(function () { const events = window.__VANTLE_EVENT_PLUGIN_INTERNALS__; "
            "if (events) { events.unregisterListener('vantle://move', 12); } })();");
}

}  // namespace
}  // namespace ph::bridge

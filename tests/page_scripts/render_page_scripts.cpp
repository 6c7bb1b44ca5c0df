// Prints page scripts rendered by the bridge library, for the node tests in
// this folder. Usage:
//   render_page_scripts scripts <invoke-key> <os> [--https] [--freeze] [--zoom] [--no-handler]
//                               [--window LABEL] [--webview LABEL]   -> JSON array of {source, mainFrameOnly}
//   render_page_scripts core <os> <scheme>                          -> script text
//   render_page_scripts register <event> <listener-id> <target-json> <handler-id>
//   render_page_scripts unregister <event> <listener-id>
//   render_page_scripts deliver <event> <payload-json> [<id>...]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/scripts/page_scripts.h"

namespace {

int usage() {
  std::cerr << "usage: render_page_scripts scripts|core|register|unregister|deliver ...\n";
  return 2;
}

uint64_t number(const char* text) { return std::strtoull(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  using namespace ph::bridge;
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (mode == "scripts" && argc >= 4) {
    StartupScripts rendered = renderStartupScripts(argv[2], argv[3]);
    WebViewScriptOptions options;
    std::string windowLabel = "main", webviewLabel = "main";
    for (int i = 4; i < argc; ++i) {
      const std::string flag = argv[i];
      if (flag == "--https")
        options.useHttpsScheme = true;
      else if (flag == "--freeze")
        options.freezePrototype = true;
      else if (flag == "--zoom")
        options.zoomHotkeysEnabled = true;
      else if (flag == "--no-handler")
        options.hasMessageHandler = false;
      else if (flag == "--window" && i + 1 < argc)
        windowLabel = argv[++i];
      else if (flag == "--webview" && i + 1 < argc)
        webviewLabel = argv[++i];
      else
        return usage();
    }
    options.windowLabel = windowLabel;
    options.webviewLabel = webviewLabel;
    nlohmann::json out = nlohmann::json::array();
    for (const auto& script : webViewScripts(rendered, options)) {
      out.push_back({{"source", script.source}, {"mainFrameOnly", script.mainFrameOnly}});
    }
    std::cout << out.dump() << '\n';
    return 0;
  }
  if (mode == "core" && argc == 4) {
    std::cout << renderCoreScript(argv[2], argv[3]);
    return 0;
  }
  if (mode == "register" && argc == 6) {
    std::cout << listenerRegistrationScript(argv[2], number(argv[3]), argv[4], static_cast<uint32_t>(number(argv[5])));
    return 0;
  }
  if (mode == "unregister" && argc == 4) {
    std::cout << listenerUnregistrationScript(argv[2], number(argv[3]));
    return 0;
  }
  if (mode == "deliver" && argc >= 4) {
    std::vector<uint64_t> ids;
    for (int i = 4; i < argc; ++i) ids.push_back(number(argv[i]));
    std::cout << eventDeliveryScript(argv[2], argv[3], ids);
    return 0;
  }
  return usage();
}

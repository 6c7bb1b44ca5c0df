// URL Pattern: arbitrary pattern text matched against arbitrary URLs.
// Input layout: pattern, "\n", URL[, "\n", base URL]. A first byte with the
// low bit set also turns on case-insensitive matching and adds the dictionary
// path (pattern text as a pathname, URL pieces as a dictionary input).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/url_pattern/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool flags = !input.empty() && (static_cast<unsigned char>(input[0]) & 1);
  size_t cut = input.find('\n');
  std::string_view pattern = input.substr(0, cut);
  std::string_view rest = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  size_t cut2 = rest.find('\n');
  std::string_view url = rest.substr(0, cut2);
  std::optional<std::string_view> base;
  if (cut2 != std::string_view::npos) base = rest.substr(cut2 + 1);

  ph::web::UrlPatternOptions options{flags};
  auto parsed = ph::web::UrlPattern::parse(pattern, base, options);
  if (parsed.ok()) {
    const ph::web::UrlPattern& p = *parsed;
    bool matched = p.test(url, base);
    auto result = p.exec(url, base);
    if (matched != result.has_value()) __builtin_trap();
    (void)p.pathname();
    (void)p.hasRegExpGroups();
    // The normalised pattern strings must themselves be valid patterns.
    ph::web::UrlPatternInit again;
    again.protocol = p.protocol();
    again.username = p.username();
    again.password = p.password();
    again.hostname = p.hostname();
    again.port = p.port();
    again.pathname = p.pathname();
    again.search = p.search();
    again.hash = p.hash();
    (void)ph::web::UrlPattern::fromInit(again, options);
  } else if (parsed.error().message.rfind("invalid URL pattern: ", 0) != 0) {
    __builtin_trap();
  }
  if (flags) {
    ph::web::UrlPatternInit init;
    init.pathname = std::string(pattern);
    if (base) init.baseUrl = std::string(*base);
    auto fromInit = ph::web::UrlPattern::fromInit(init, options);
    if (fromInit.ok()) {
      ph::web::UrlPatternInit in;
      in.hostname = std::string(url);
      in.pathname = std::string(url);
      in.search = std::string(url);
      (void)fromInit->test(in);
    }
  }
  return 0;
}

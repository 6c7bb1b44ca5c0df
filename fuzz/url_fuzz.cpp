// Fuzzes the URL parser with arbitrary bytes: parses them alone and against
// several bases (one built from the input itself), then checks that the
// serialisation is a fixed point (parsing href gives the same href) and
// aborts when it is not. The setters are run on parsed URLs with the input
// as the value, for crash/UB checks by the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/url/url.h"

namespace {

using ph::web::parseUrl;
using ph::web::Url;

void checkIdempotent(const Url& url) {
  const std::string href = url.href();
  auto again = parseUrl(href);
  if (!again.ok()) {
    std::fprintf(stderr, "href does not parse again: %s (%s)\n", href.c_str(), again.error().message.c_str());
    std::abort();
  }
  if (again->href() != href) {
    std::fprintf(stderr, "href not idempotent:\n  first:  %s\n  second: %s\n", href.c_str(), again->href().c_str());
    std::abort();
  }
  (void)url.origin();
  (void)url.hostWithPort();
  (void)url.search();
  (void)url.hash();
}

void runSetters(const Url& url, std::string_view value) {
  Url u = url;
  (void)u.setProtocol(value);
  (void)u.setUsername(value);
  (void)u.setPassword(value);
  (void)u.setHost(value);
  (void)u.setHostname(value);
  (void)u.setPort(value);
  (void)u.setPathname(value);
  u.setSearch(value);
  u.setHash(value);
  (void)u.href();
}

const Url* fixedBase(int which) {
  static const char* const kBases[] = {"http://user:pass@example.com:8080/a/b/c?q#f", "file:///C:/dir/file",
                                       "sc://host/a/b", "sc:opaque?q", "file://server/share/x"};
  static Url parsed[5];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < 5; ++i) parsed[i] = parseUrl(kBases[i]).value();
    ready = true;
  }
  return &parsed[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto alone = parseUrl(input);
  if (alone.ok()) {
    checkIdempotent(*alone);
    runSetters(*alone, input);
  }

  if (size > 0) {
    const int which = data[0] % 6;
    if (which < 5) {
      auto relative = parseUrl(input.substr(1), fixedBase(which));
      if (relative.ok()) {
        checkIdempotent(*relative);
        if (size < 256) runSetters(*relative, input.substr(1));
      }
    } else {
      // "base\x00input"
      const size_t cut = input.find('\0', 1);
      if (cut != std::string_view::npos) {
        auto base = parseUrl(input.substr(1, cut - 1));
        if (base.ok()) {
          auto relative = parseUrl(input.substr(cut + 1), &*base);
          if (relative.ok()) checkIdempotent(*relative);
        }
      }
    }
  }
  return 0;
}

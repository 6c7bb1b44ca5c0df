// Fuzzes the local content path: request URLs of any bytes go through
// resolve and the whole response building (with and without a policy whose
// text comes from the input), and the input body through content sniffing.
// Aborts when an answer breaks the rules every response keeps: a store
// whose "/index.html" exists answers 200 unless a header value is invalid,
// every response carries Access-Control-Allow-Origin, and a 500 carries only
// the two fixed headers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

#include "host/local_content/local_content_scheme.h"
#include "shell/embedded_content_store.h"
#include "web/content_sniff.h"
#include "web/csp.h"

namespace {

using namespace ph;

std::vector<std::uint8_t> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    std::abort();
  }
  out.resize(size);
  return out;
}

struct Fixture {
  std::vector<std::uint8_t> index = compress(
      "<!DOCTYPE html><html><head><script nonce=\"__VANTLE_SCRIPT_NONCE__\"></script>"
      "<style nonce=\"__VANTLE_STYLE_NONCE__\"></style></head><p>\xE6\xAD\xA3\xFF</p></html>\n");
  std::vector<std::uint8_t> js = compress("console.log('__VANTLE_SCRIPT_NONCE__')");
  std::vector<std::uint8_t> svg = compress("<?xml version=\"1.0\"?><svg/>");
  std::vector<std::uint8_t> docs = compress("<p>docs</p>");
  std::vector<std::uint8_t> damaged = {'d', 'a', 'm', 'a', 'g', 'e', 'd'};
  std::vector<host::ContentEntry> entries = {
      {"/index.html", index}, {"/app.js", js}, {"/pic.svg", svg}, {"/docs/index.html", docs}, {"/broken.html", damaged},
  };
  host::CspHash global[1] = {{host::CspHashKind::Script, "'sha256-AAAA'"}};
  shell::ContentTable table{entries, global, {}};
  shell::EmbeddedContentStore store{table};
  shell::ContentTable noIndexTable{std::span(entries).subspan(1), {}, {}};
  shell::EmbeddedContentStore noIndex{noIndexTable};
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

[[noreturn]] void broken(const char* what, const std::string& url) {
  std::fprintf(stderr, "%s for request URL of %zu bytes\n", what, url.size());
  std::abort();
}

void check(const platform::SchemeResponse& r, const std::string& url, bool mayFail) {
  bool hasOrigin = false;
  for (const auto& h : r.headers) hasOrigin |= h.name == "Access-Control-Allow-Origin";
  if (!hasOrigin) broken("response without Access-Control-Allow-Origin", url);
  if (r.status == 500) {
    if (r.headers.size() != 2 || r.headers[0].name != "Content-Type") broken("bad 500 headers", url);
    if (!mayFail && r.body != "failed to parse header value") broken("unexpected 500", url);
  } else if (r.status != 200) {
    broken("status neither 200 nor 500", url);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& f = fixture();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The raw input as a path after the prefix, and as a whole URL.
  std::string url = std::string(host::kLocalContentPrefix) + std::string(input);
  std::string whole(input);

  (void)f.store.resolve(input);
  host::LocalContentConfig plain;
  plain.windowOrigin = "https://hall.varnel.com";
  for (const std::string* u : {&url, &whole}) {
    check(host::buildLocalContentResponse(*u, f.store, plain), *u, false);
    check(host::buildLocalContentResponse(*u, f.noIndex, plain), *u, true);
  }

  // The first line of the input is a policy text, the rest the path.
  std::size_t nl = input.find('\n');
  if (nl != std::string_view::npos) {
    host::LocalContentConfig withPolicy = plain;
    withPolicy.policy.contentSecurityPolicy = std::string(input.substr(0, nl));
    std::uint64_t next = 1;
    withPolicy.nonceSource = [&next] { return std::optional<std::uint64_t>(next++); };
    std::string policyUrl = std::string(host::kLocalContentPrefix) + std::string(input.substr(nl + 1));
    check(host::buildLocalContentResponse(policyUrl, f.store, withPolicy), policyUrl, false);
    (void)web::serializeCsp(web::parseCspPolicy(input.substr(0, nl)));
  }

  (void)web::sniffMediaType(input);
  (void)web::mediaTypeFor(input, input);
  return 0;
}

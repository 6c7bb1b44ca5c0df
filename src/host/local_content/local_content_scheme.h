// The "vantle" URL scheme: serves the compiled content store to a web view.
//
// buildLocalContentResponse is the whole request logic (request path,
// lookup with fallbacks, HTML text handling, the content-security-policy
// step, media type, headers) as a pure function. makeLocalContentHandler
// wraps it into a platform scheme handler that computes responses on the
// worker pool and answers on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/worker_pool.h"
#include "host/local_content/content_store.h"
#include "platform/platform.h"
#include "web/csp.h"

namespace ph::host {

inline constexpr std::string_view kLocalContentScheme = "vantle";
inline constexpr std::string_view kLocalContentPrefix = "vantle://localhost";

using web::CspDirectiveMap;
using web::CspSources;
// The configured policy: one policy text, or a directive map.
using CspPolicy = std::variant<std::string, CspDirectiveMap>;
// Which directives keep their sources: a flag (true: all of them) or a
// list of directive names.
using CspRewriteDisabled = std::variant<bool, std::vector<std::string>>;
// A configured header value: one text (sent as it is) or a list of texts
// (joined with ", ").
using HeaderValue = std::variant<std::string, std::vector<std::string>>;

// Extra headers of every successful local response; each one that is set
// is sent, in the order of the fields.
struct ConfiguredResponseHeaders {
  std::optional<HeaderValue> accessControlAllowCredentials;
  std::optional<HeaderValue> accessControlAllowHeaders;
  std::optional<HeaderValue> accessControlAllowMethods;
  std::optional<HeaderValue> accessControlExposeHeaders;
  std::optional<HeaderValue> accessControlMaxAge;
  std::optional<HeaderValue> crossOriginEmbedderPolicy;
  std::optional<HeaderValue> crossOriginOpenerPolicy;
  std::optional<HeaderValue> crossOriginResourcePolicy;
  std::optional<HeaderValue> permissionsPolicy;
  std::optional<HeaderValue> serviceWorkerAllowed;
  std::optional<HeaderValue> timingAllowOrigin;
  std::optional<HeaderValue> xContentTypeOptions;
  std::optional<HeaderValue> vantleCustomHeader;
};

// The security settings of the manifest that shape local responses.
struct ContentPolicyConfig {
  std::optional<CspPolicy> contentSecurityPolicy;  // nullopt: no policy step
  CspRewriteDisabled cspRewriteDisabled = false;
  std::optional<ConfiguredResponseHeaders> responseHeaders;
};

// Source of content-security-policy nonces; nullopt when no random bytes
// could be had.
using NonceSource = std::function<std::optional<std::uint64_t>()>;

// 8 bytes from getentropy read as a native-order unsigned 64-bit integer.
std::optional<std::uint64_t> systemNonce();

struct LocalContentConfig {
  std::string windowOrigin;  // see windowOrigin()
  ContentPolicyConfig policy;
  NonceSource nonceSource;  // empty: systemNonce
};

// The origin a web view's local responses allow, from the web view's start
// URL: "null" for data: URLs, URLs without a host and unparsable text;
// otherwise scheme "://" host, plus ":" port when the URL carries a port
// that is not the scheme's default.
std::string windowOrigin(std::string_view startUrl);

// The raw content path of a request URL: the text before the first "?" or
// "#", after the exact prefix "vantle://localhost"; empty without it.
std::string_view requestRawPath(std::string_view requestUrl);

// A header value may hold any byte except control characters other than
// tab, and 0x7F.
bool isValidHeaderValue(std::string_view value);

// The complete answer to one request URL. Method, request headers and body
// never change the answer, so only the URL is taken.
platform::SchemeResponse buildLocalContentResponse(const std::string& requestUrl, const ContentStore& store,
                                                   const LocalContentConfig& config);

// The scheme handler of one web view. Each request is answered once: the
// response is built on `pool` and handed to the responder through
// `postToMain` (the responder is used, and released, on the main thread
// only). `store` must stay valid as long as the handler or any request it
// started is alive; the shared pointers take care of that.
platform::SchemeHandler makeLocalContentHandler(std::shared_ptr<const ContentStore> store, LocalContentConfig config,
                                                WorkerPool& pool,
                                                std::function<void(std::function<void()>)> postToMain);

}  // namespace ph::host

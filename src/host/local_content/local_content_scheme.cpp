/*
 * Answers local content requests: the path is cut out of the URL, the store finds the file, and
 * the result is a 200 response or a plain-text 500. HTML pages are first made valid UTF-8 and, if
 * a policy is configured, get nonces written into their text. The same step adds those nonces to
 * the policy header, so a body and its header belong together and cannot be reused separately. The
 * work runs on the worker pool and the finished response is posted to the main thread. Requests
 * share the store and the configuration and only read them, so a custom nonce source must tolerate
 * calls from pool threads.
 */
#include "host/local_content/local_content_scheme.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <unistd.h>

#include "web/content_sniff.h"
#include "web/csp.h"
#include "web/url/url.h"
#include "web/utf8.h"

namespace ph::host {

namespace {

// Stored pages must contain these two texts exactly as written here. Where rewriting is disabled
// for the directive, they stay in the page unreplaced.
constexpr std::string_view kScriptNoncePlaceholder = "__VANTLE_SCRIPT_NONCE__";
constexpr std::string_view kStyleNoncePlaceholder = "__VANTLE_STYLE_NONCE__";
constexpr std::string_view kHeaderValueError = "failed to parse header value";
constexpr std::string_view kNonceError = "failed to generate nonce";

bool rewriteDisabled(const CspRewriteDisabled& disabled, std::string_view directive) {
  // A flag settles the question for both directives at once; a list is matched by exact,
  // case-sensitive name, so an empty list disables nothing.
  if (const bool* all = std::get_if<bool>(&disabled)) return *all;
  const auto& names = std::get<std::vector<std::string>>(disabled);
  return std::find(names.begin(), names.end(), directive) != names.end();
}

// Replaces every occurrence of `placeholder`, left to right, with a fresh
// nonce; returns the nonces in order of replacement.
Result<std::vector<std::string>> insertNonces(std::string& html, std::string_view placeholder,
                                              const NonceSource& source) {
  std::vector<std::string> nonces;
  std::size_t pos = 0;
  while ((pos = html.find(placeholder, pos)) != std::string::npos) {
    std::optional<std::uint64_t> n = source ? source() : systemNonce();
    // Leaves `html` partly rewritten if earlier placeholders were already replaced, so the caller
    // must discard it on failure.
    if (!n) return fail(std::string(kNonceError));
    std::string text = std::to_string(*n);
    html.replace(pos, placeholder.size(), text);
    // Resumes behind the inserted digits. A 23-character placeholder at offset 100 replaced by
    // "4711" shortens the text by 19, and the search goes on at 104.
    pos += text.size();
    nonces.push_back(std::move(text));
  }
  return nonces;
}

// Inserts the nonces into `html` and returns the Content-Security-Policy
// header text.
Result<std::string> applyPolicy(std::string& html, const std::string& matchedKey, const ContentStore& store,
                                const LocalContentConfig& config) {
  // The caller must have checked that a policy is set, as the optional is dereferenced
  // unconditionally.
  const CspPolicy& policy = *config.policy.contentSecurityPolicy;
  // The directive map is a copy for this response: the configuration is shared between requests,
  // and nonces added to it would pile up.
  CspDirectiveMap map = std::holds_alternative<std::string>(policy) ? web::parseCspPolicy(std::get<std::string>(policy))
                                                                    : std::get<CspDirectiveMap>(policy);

  std::vector<std::string> scriptHashes;
  std::vector<std::string> styleHashes;
  // Hashes are looked up by the key that matched, not by the requested path, so a fallback page
  // gets its own hashes.
  for (const CspHash& h : store.cspHashes(matchedKey)) {
    (h.kind == CspHashKind::Script ? scriptHashes : styleHashes).emplace_back(h.source);
  }

  struct Pass {
    std::string_view directive;
    std::string_view placeholder;
    const std::vector<std::string>* hashes;
  };
  const Pass passes[] = {{"script-src", kScriptNoncePlaceholder, &scriptHashes},
                         {"style-src", kStyleNoncePlaceholder, &styleHashes}};
  for (const Pass& pass : passes) {
    if (rewriteDisabled(config.policy.cspRewriteDisabled, pass.directive)) continue;
    Result<std::vector<std::string>> nonces = insertNonces(html, pass.placeholder, config.nonceSource);
    if (!nonces) return nonces.error();
    // With nothing to allow, the directive stays as configured; going on would add a directive or
    // 'self' that the policy did not ask for.
    if (nonces->empty() && pass.hashes->empty()) continue;

    CspSources* sources = web::findCspDirective(map, pass.directive);
    if (sources == nullptr) {
      map.emplace_back(std::string(pass.directive), std::vector<std::string>{});
      // Taken only after the insertion, since growing the map may move its elements. A policy with
      // no script-src and one nonce 42 ends up with script-src 'self' 'nonce-42'.
      sources = &map.back().second;
    }
    if (!web::cspSourcesContain(*sources, "'self'")) web::addCspSource(*sources, "'self'");
    // The quotes and prefix are put on here for nonces, while hash sources arrive as finished
    // policy text.
    for (const std::string& n : *nonces) web::addCspSource(*sources, "'nonce-" + n + "'");
    for (const std::string& h : *pass.hashes) web::addCspSource(*sources, h);
  }
  return web::serializeCsp(map);
}

std::string joinHeaderValue(const HeaderValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::string out;
  bool first = true;
  // The list "GET", "POST" becomes "GET, POST". An empty list gives an empty text, and the header
  // is still sent.
  for (const std::string& v : std::get<std::vector<std::string>>(value)) {
    if (!first) out += ", ";
    first = false;
    out += v;
  }
  return out;
}

// Pairs each header name with a pointer into `h`, which must outlive the result; row order is
// sending order. A new field needs a row and a larger array size. A size beyond the number of rows
// would leave null pointers, which appendConfiguredHeaders dereferences.
template <class Headers, class Value>
std::array<std::pair<std::string_view, Value*>, 13> headerFields(Headers& h) {
  return {{
      {"Access-Control-Allow-Credentials", &h.accessControlAllowCredentials},
      {"Access-Control-Allow-Headers", &h.accessControlAllowHeaders},
      {"Access-Control-Allow-Methods", &h.accessControlAllowMethods},
      {"Access-Control-Expose-Headers", &h.accessControlExposeHeaders},
      {"Access-Control-Max-Age", &h.accessControlMaxAge},
      {"Cross-Origin-Embedder-Policy", &h.crossOriginEmbedderPolicy},
      {"Cross-Origin-Opener-Policy", &h.crossOriginOpenerPolicy},
      {"Cross-Origin-Resource-Policy", &h.crossOriginResourcePolicy},
      {"Permissions-Policy", &h.permissionsPolicy},
      {"Service-Worker-Allowed", &h.serviceWorkerAllowed},
      {"Timing-Allow-Origin", &h.timingAllowOrigin},
      {"X-Content-Type-Options", &h.xContentTypeOptions},
      {"Vantle-Custom-Header", &h.vantleCustomHeader},
  }};
}

void appendConfiguredHeaders(const ConfiguredResponseHeaders& h, platform::Headers& out) {
  for (const auto& [name, value] : headerFields<const ConfiguredResponseHeaders, const std::optional<HeaderValue>>(h)) {
    if (value->has_value()) out.push_back({std::string(name), joinHeaderValue(**value)});
  }
}

// Carries none of the configured headers and no policy, but keeps the allowed origin so that the
// page can read the message.
platform::SchemeResponse failureResponse(const LocalContentConfig& config, std::string message) {
  platform::SchemeResponse r;
  r.status = 500;
  r.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", config.windowOrigin}};
  r.body = std::move(message);
  return r;
}

}  // namespace

std::optional<std::uint64_t> systemNonce() {
  unsigned char bytes[8];
  if (getentropy(bytes, sizeof bytes) != 0) return std::nullopt;
  std::uint64_t n;
  std::memcpy(&n, bytes, sizeof n);
  return n;
}

std::string windowOrigin(std::string_view startUrl) {
  Result<web::Url> url = web::parseUrl(startUrl);
  // "null" is the serialised form of an opaque origin, sent as literal text in the header.
  if (!url) return "null";
  if (url->scheme == "data") return "null";
  if (!url->host || url->host->empty()) return "null";
  std::string origin = url->scheme + "://" + *url->host;
  if (url->port) origin += ":" + std::to_string(*url->port);
  return origin;
}

std::string_view requestRawPath(std::string_view requestUrl) {
  std::string_view text = requestUrl.substr(0, requestUrl.find_first_of("?#"));
  if (!text.starts_with(kLocalContentPrefix)) return {};
  return text.substr(kLocalContentPrefix.size());
}

bool isValidHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters,
    // so UTF-8 values would be refused without this cast.
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

platform::SchemeResponse buildLocalContentResponse(const std::string& requestUrl, const ContentStore& store,
                                                   const LocalContentConfig& config) {
  Resolution resolved = store.resolve(requestRawPath(requestUrl));
  if (!resolved.content) return failureResponse(config, resolved.content.error().message);

  ResolvedContent& content = *resolved.content;
  std::string body = std::move(content.bytes);
  std::optional<std::string> csp;
  // The matched key decides whether the content is treated as HTML, so a page served as a fallback
  // gets the policy step whatever path was requested.
  if (content.matchedKey.ends_with(".html")) {
    // Must come before the policy step, so that the nonces go into the text that is actually sent.
    body = web::toValidUtf8(body);
    if (config.policy.contentSecurityPolicy) {
      Result<std::string> header = applyPolicy(body, content.matchedKey, store, config);
      if (!header) return failureResponse(config, header.error().message);
      csp = std::move(*header);
    }
  }

  platform::SchemeResponse r;
  if (config.policy.responseHeaders) appendConfiguredHeaders(*config.policy.responseHeaders, r.headers);
  r.headers.push_back({"Access-Control-Allow-Origin", config.windowOrigin});
  // Looks at the final body, so it has to run before the body is moved into the response.
  r.headers.push_back({"Content-Type", std::string(web::mediaTypeFor(resolved.requestPath, body))});
  if (csp) r.headers.push_back({"Content-Security-Policy", std::move(*csp)});
  // Covers the configured, origin, type and policy headers alike: a single bad value, such as one
  // with a line break, turns the whole answer into a 500.
  for (const platform::Header& h : r.headers) {
    if (!isValidHeaderValue(h.value)) return failureResponse(config, std::string(kHeaderValueError));
  }
  r.status = 200;
  r.body = std::move(body);
  return r;
}

platform::SchemeHandler makeLocalContentHandler(std::shared_ptr<const ContentStore> store, LocalContentConfig config,
                                                WorkerPool& pool,
                                                std::function<void(std::function<void()>)> postToMain) {
  // Tasks hold their own references to the configuration and the post function, so a request may
  // finish after the handler is gone. The pool is captured by plain reference and must outlive the
  // handler.
  auto sharedConfig = std::make_shared<const LocalContentConfig>(std::move(config));
  auto post = std::make_shared<const std::function<void(std::function<void()>)>>(std::move(postToMain));
  return [store = std::move(store), sharedConfig, post, &pool](platform::SchemeRequest request,
                                                               std::unique_ptr<platform::SchemeResponder> responder) {
    // std::function needs a copyable task: the responder travels in a
    // shared_ptr that is moved (never copied) from task to task, so the
    // main-thread task holds the only reference and releases it there.
    std::shared_ptr<platform::SchemeResponder> shared(std::move(responder));
    // The lambda is mutable because a const closure could not move the responder on to the
    // main-thread task.
    pool.post([store, sharedConfig, post, url = std::move(request.uri), responder = std::move(shared)]() mutable {
      platform::SchemeResponse response = buildLocalContentResponse(url, *store, *sharedConfig);
      (*post)([responder = std::move(responder), response = std::move(response)]() mutable {
        if (responder) responder->respond(std::move(response));
      });
    });
  };
}

}  // namespace ph::host

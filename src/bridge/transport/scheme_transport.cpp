/*
 * Converts a POST on the ipc scheme into a BridgeRequest and a BridgeResponse into the HTTP-style
 * answer, doing no I/O itself. Decoding has two steps: decodeSchemeHeaders takes the command, key,
 * origin and callback ids and notes how the body is to be read, then decodeSchemeBody fills the
 * body according to that note. A failed check travels back as an error Result, and nothing is
 * thrown for it here. The encoders at the end share the CORS headers, which a page needs before
 * its script can read an answer from another origin.
 */
#include "bridge/transport/scheme_transport.h"

#include "bridge/transport/call_limits.h"
#include "bridge/transport/json_reader.h"
#include "web/media_type.h"
#include "web/percent_decode.h"
#include "web/url/url.h"

namespace ph::bridge {

namespace {

// With duplicate headers the first one wins. The pointer refers into `headers`, so it must not be
// used after that list is changed.
const std::string* findHeader(const platform::Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (headerNameEquals(h.name, name)) return &h.value;
  }
  return nullptr;
}

// Custom response headers are hidden from cross-origin script unless exposed. Without the second
// line a page could not read the header that tells a result from an error.
void addCorsHeaders(platform::Headers& headers) {
  headers.push_back({"Access-Control-Allow-Origin", "*"});
  headers.push_back({"Access-Control-Expose-Headers", std::string(kResponseHeader)});
}

platform::SchemeResponse textResponse(uint16_t status, std::string_view body) {
  platform::SchemeResponse r;
  r.status = status;
  r.headers.push_back({"Content-Type", "text/plain"});
  addCorsHeaders(r.headers);
  r.body = std::string(body);
  return r;
}

// The three checks of a callback id header ("Vantle-Callback" / "Vantle-Error").
Result<CallbackId> readIdHeader(const platform::Headers& headers, std::string_view name, std::string_view spokenName) {
  const std::string* value = findHeader(headers, name);
  if (!value) return fail("missing " + std::string(name) + " header");
  if (!isVisibleAscii(*value)) return fail(std::string(spokenName) + " header value must be a string");
  auto id = parseCallbackId(*value);
  if (!id) return fail(std::string(spokenName) + " header value must be a numeric string");
  return *id;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return headerNameEquals(a, b); }

}  // namespace

// "+7" and "007" both give 7; "+", "-1" and "7 " give nullopt.
std::optional<CallbackId> parseCallbackId(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps `value` within 32 bits before the next multiplication, so
    // the 64-bit arithmetic cannot overflow. For "4294967296" the first nine digits give
    // 429496729, and the last step gives 4294967296, one above the limit.
    if (value > UINT32_MAX) return std::nullopt;  // also stops long inputs early
  }
  return static_cast<CallbackId>(value);
}

// An empty value passes. For a callback id it is parseCallbackId that then refuses it.
bool isVisibleAscii(std::string_view value) {
  for (unsigned char c : value) {
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return false;
  }
  return true;
}

std::string commandNameFromUri(std::string_view uri) {
  // The engine hands us a serialised URL; the path runs from the first "/"
  // after the authority to the query or fragment.
  std::string_view rest = uri;
  if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    size_t slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  } else if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    rest.remove_prefix(colon + 1);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // Decoding comes after the cuts, so an encoded "%3F" or "%2F" stays part of the name and does
  // not split it.
  return web::percentDecodeUtf8Lossy(rest);
}

Result<DecodedSchemeHeaders> decodeSchemeHeaders(platform::SchemeRequest& request) {
  const platform::Headers& headers = request.headers;
  DecodedSchemeHeaders out;

  out.request.cmd = commandNameFromUri(request.uri);

  // Content type: absent or not a string means octet-stream. A type with
  // any parameter equals neither of the two the bridge reads.
  bool readable = true;  // a type the bridge reads
  SchemeBodyKind kind = SchemeBodyKind::OctetStream;
  const std::string* contentType = findHeader(headers, "Content-Type");
  if (contentType && isVisibleAscii(*contentType)) {
    auto mediaType = web::parseMediaType(*contentType);
    if (!mediaType) return fail("unknown content type");
    // "application/json; charset=utf-8" ends up here. The refusal is only noted, because a missing
    // key, a bad Origin or a bad callback id must be reported first. `readable` turns false only
    // where `contentType` is set, which is why the later message may dereference it.
    if (!mediaType->parameters.empty()) {
      readable = false;
    } else if (equalsIgnoreCase(mediaType->essence(), "application/octet-stream")) {
      kind = SchemeBodyKind::OctetStream;
    } else if (equalsIgnoreCase(mediaType->essence(), "application/json")) {
      kind = SchemeBodyKind::Json;
    } else {
      readable = false;
    }
  }

  const std::string* key = findHeader(headers, kInvokeKeyHeader);
  if (!key) return fail("missing Vantle-Invoke-Key header");
  if (!isVisibleAscii(*key)) return fail("Vantle invoke key header value must be a string");

  const std::string* origin = findHeader(headers, "Origin");
  if (!origin) return fail("missing Origin header");
  if (!isVisibleAscii(*origin)) return fail("Origin header value must be a string");
  auto url = web::parseUrl(*origin);
  if (!url) return fail("Origin header is not a valid URL");

  auto callback = readIdHeader(headers, kCallbackHeader, "Vantle callback");
  if (!callback) return callback.error();
  auto error = readIdHeader(headers, kErrorHeader, "Vantle error");
  if (!error) return error.error();

  // Decided by the header alone, so answered before the body is touched.
  if (!readable) return fail("content type " + *contentType + " is not implemented");

  out.bodyKind = kind;
  out.request.invokeKey = *key;
  out.request.url = std::move(url).value();
  out.request.callback = *callback;
  out.request.error = *error;
  // Moved only after the last check, so a refused request keeps its headers. `key` points into
  // this list, so its text is copied above, before the move.
  out.request.headers = std::move(request.headers);
  return out;
}

// Needs the result of decodeSchemeHeaders, since `bodyKind` picks the branch. An empty
// octet-stream body stays raw and empty; only the JSON kind turns it into an object. When the JSON
// cannot be read, the request's body is left as it was.
Result<void> decodeSchemeBody(DecodedSchemeHeaders& decoded, std::string body) {
  if (decoded.bodyKind == SchemeBodyKind::OctetStream) {
    decoded.request.body = BridgeBody::raw(std::move(body));
    return {};
  }
  if (body.empty()) {
    decoded.request.body = BridgeBody::json(Json::object());
    return {};
  }
  auto value = readJson(body);
  if (!value) return value.error();
  decoded.request.body = BridgeBody::json(std::move(value).value());
  return {};
}

Result<BridgeRequest> decodeSchemeRequest(platform::SchemeRequest&& request, std::string body) {
  auto decoded = decodeSchemeHeaders(request);
  if (!decoded) return decoded.error();
  if (auto read = decodeSchemeBody(*decoded, std::move(body)); !read) return read.error();
  return std::move(decoded->request);
}

// The calls carry custom headers, so a browser asks first. Without Access-Control-Allow-Headers it
// would not send the POST. POST itself needs no Access-Control-Allow-Methods entry.
platform::SchemeResponse preflightResponse() {
  platform::SchemeResponse r;
  r.status = 200;
  r.headers.push_back({"Access-Control-Allow-Headers", "*"});
  addCorsHeaders(r.headers);
  return r;
}

platform::SchemeResponse methodNotAllowedResponse() { return textResponse(405, kMethodNotAllowedMessage); }

platform::SchemeResponse failureResponse(std::string_view message) { return textResponse(500, message); }

platform::SchemeResponse bodyTooLargeResponse(std::size_t limit) {
  return textResponse(413, bodyTooLargeMessage(limit));
}

// A command's own error is also sent with status 200, and the page tells it apart by
// "vantle-response". Status 500 is left to failureResponse, whose body is plain text and not a
// JSON value.
platform::SchemeResponse encodeSchemeReply(BridgeResponse response) {
  platform::SchemeResponse r;
  r.status = 200;
  switch (response.kind()) {
    case BridgeResponse::Kind::OkJson:
      r.headers.push_back({"vantle-response", "ok"});
      r.headers.push_back({"Content-Type", "application/json"});
      // The data is already JSON text and goes out unchanged, while an error value is serialised
      // below.
      r.body = std::move(response.data());
      break;
    case BridgeResponse::Kind::OkBytes:
      r.headers.push_back({"vantle-response", "ok"});
      r.headers.push_back({"Content-Type", "application/octet-stream"});
      r.body = std::move(response.data());
      break;
    case BridgeResponse::Kind::Error:
      r.headers.push_back({"vantle-response", "error"});
      r.headers.push_back({"Content-Type", "application/json"});
      r.body = dumpJson(response.errorValue());
      break;
  }
  addCorsHeaders(r.headers);
  return r;
}

}  // namespace ph::bridge

/*
 * Implements header lookup, the invoke key and JSON output for the bridge's value types.
 */
#include "bridge/bridge_types.h"

#include <unistd.h>

#include <array>

#include "web/ascii.h"
#include "web/z85.h"

namespace ph::bridge {

bool headerNameEquals(std::string_view a, std::string_view b) { return web::equalsIgnoringAsciiCase(a, b); }

const std::string* BridgeRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (headerNameEquals(h.name, name)) return &h.value;
  }
  return nullptr;
}

Result<InvokeKey> InvokeKey::generate() {
  std::array<uint8_t, 16> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) {
    return fail("failed to draw the invoke key from the entropy source");
  }
  // Z85 writes 4 bytes as 5 characters, so the 16 bytes become 20.
  auto text = web::z85Encode(bytes);
  bytes.fill(0);
  if (!text) return text.error();
  return InvokeKey(std::move(text).value());
}

bool InvokeKey::matches(std::string_view presented) const {
  // The length of the key is public (always 20); only the content is secret.
  if (presented.size() != text_.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    // Collects every differing bit and never leaves early: 'a' against 'b' is 0x61 ^ 0x62 = 0x03,
    // and once a bit is set in diff no later character can clear it.
    diff |= static_cast<unsigned char>(text_[i] ^ presented[i]);
  }
  return diff == 0;
}

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace ph::bridge

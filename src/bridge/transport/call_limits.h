// What one page call may make the native side hold. A call's body (scheme
// transport) or posted text (message transport) longer than kMaxCallBytes is
// refused without being read to its end; at most kMaxConcurrentBodyReads
// scheme bodies are read at once, the others wait their turn.
#pragma once

#include <cstddef>
#include <string>

#ifndef PH_MAX_CALL_BYTES
#define PH_MAX_CALL_BYTES (32u * 1024u * 1024u)
#endif

namespace ph::bridge {

// The build setting PELORINHALL_MAX_CALL_BYTES (32 MiB unless set).
inline constexpr std::size_t kMaxCallBytes = PH_MAX_CALL_BYTES;
inline constexpr std::size_t kMaxConcurrentBodyReads = 4;

// A posted message carries its payload (held to kMaxCallBytes by the page
// scripts, as a scheme body is by the native side) and an envelope: the
// command name, the ids, the options and the key, which may take up to
// kMessageEnvelopeUnits more. A longer text is never read. Both in UTF-16
// code units, what the engine hands over without converting.
inline constexpr std::size_t kMessageEnvelopeUnits = 1024 * 1024;
inline constexpr std::size_t kMaxPostedUnits = kMaxCallBytes + kMessageEnvelopeUnits;

// What a call over the limit is answered, on either transport.
inline std::string bodyTooLargeMessage(std::size_t limit = kMaxCallBytes) {
  return "request body is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace ph::bridge

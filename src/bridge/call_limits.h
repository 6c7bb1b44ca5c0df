// What one page call may make the native side hold. A call's body (scheme
// transport) or posted text (message transport) longer than kMaxCallBytes is
// refused without being read to its end; at most kMaxConcurrentBodyReads
// scheme bodies are read at once, the others wait their turn.
#pragma once

#include <cstddef>

#ifndef PH_MAX_CALL_BYTES
#define PH_MAX_CALL_BYTES (32u * 1024u * 1024u)
#endif

namespace ph::bridge {

// The build setting PELORINHALL_MAX_CALL_BYTES (32 MiB unless set).
inline constexpr std::size_t kMaxCallBytes = PH_MAX_CALL_BYTES;
inline constexpr std::size_t kMaxConcurrentBodyReads = 4;

}  // namespace ph::bridge

// The read-only store of compiled local web content, as the local content
// scheme sees it. The one implementation (EmbeddedContentStore, over a
// compiled table of Brotli-compressed files) lives in shell/embedded_content_store.h;
// this interface sits in the host layer so that the scheme handler can use
// the store without depending on the shell.
//
// Every operation is safe to call from any thread at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ph::host {

// One stored file: its key ("/"-prefixed path) and its compressed bytes,
// both referenced in place.
struct ContentEntry {
  std::string_view key;
  std::span<const std::uint8_t> data;
};

enum class CspHashKind { Script, Style };

// A hash source recorded at build time; `source` is the text that goes into
// the policy as it is (e.g. 'sha256-<base64>').
struct CspHash {
  CspHashKind kind = CspHashKind::Script;
  std::string_view source;
};

struct PageCspHashes {
  std::string_view key;
  std::span<const CspHash> hashes;
};

struct ResolvedContent {
  std::string bytes;       // decompressed, owned by the caller
  std::string matchedKey;  // the key of the candidate that matched
};

// The outcome of resolve: the normalised request path (never beginning with
// "/") and the content, or the error "asset not found: <request path>".
struct Resolution {
  std::string requestPath;
  Result<ResolvedContent> content;
};

class ContentStore {
 public:
  virtual ~ContentStore() = default;

  // Called once when the application is built.
  virtual void setup() = 0;
  // The decompressed content stored under exactly `key`, or nullopt (also
  // for damaged or truncated stored data).
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // The stored (compressed) entries in table order.
  virtual std::span<const ContentEntry> entries() const = 0;
  // The store-wide hashes followed by those recorded for `pageKey`.
  virtual std::vector<CspHash> cspHashes(std::string_view pageKey) const = 0;
  // Turns the raw path of a request (query and fragment already cut off)
  // into the request path and the content with its fallbacks.
  virtual Resolution resolve(std::string_view rawPath) const = 0;
};

}  // namespace ph::host

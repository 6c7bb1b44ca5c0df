// The embedded content store: a compiled table from "/"-prefixed path keys
// to Brotli-compressed file bytes, plus the Content-Security-Policy hash
// tables. The table is static data referenced in place; every get()
// decompresses into a new buffer owned by the caller, nothing is cached.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/local_content/content_store.h"

namespace ph::shell {

using host::ContentEntry;
using host::CspHash;
using host::CspHashKind;
using host::PageCspHashes;

struct ContentTable {
  std::span<const ContentEntry> entries;     // unique keys, table order
  std::span<const CspHash> globalCspHashes;  // apply to every HTML page
  std::span<const PageCspHashes> pageCspHashes;
};

// The key of `path`: the text read as UTF-8 (invalid sequences become
// U+FFFD) with "/" put in front unless it already begins with "/". No other
// change ("." / ".." segments, case and repeated slashes stay).
std::string makeKey(std::string_view path);

// Decompresses one Brotli stream, feeding the input and draining the output
// in pieces of at most 4096 bytes. nullopt when the stream is damaged or
// ends early.
std::optional<std::string> brotliDecompress(std::span<const std::uint8_t> compressed);

class EmbeddedContentStore final : public host::ContentStore {
 public:
  // `table` must outlive the store (the compiled table lives forever).
  explicit EmbeddedContentStore(const ContentTable& table) : table_(table) {}

  void setup() override {}
  std::optional<std::string> get(std::string_view key) const override;
  std::span<const ContentEntry> entries() const override { return table_.entries; }
  std::vector<CspHash> cspHashes(std::string_view pageKey) const override;
  host::Resolution resolve(std::string_view rawPath) const override;

 private:
  ContentTable table_;
};

}  // namespace ph::shell

namespace ph::generated {
// The content table compiled into this executable (generated at build time
// from assets/index.html by tools/gen_content.py).
const ph::shell::ContentTable& contentTable();
}  // namespace ph::generated

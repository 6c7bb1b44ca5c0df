// Content tables built at test time: Brotli-compressed files (or raw bytes
// for damaged entries) under chosen keys, with optional CSP hash tables.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_content_store.h"

namespace ph::test {

// Brotli-compresses `text` (quality 11 unless given).
std::vector<std::uint8_t> brotliCompress(std::string_view text, int quality = 11);

// The fallback page from <sourceDir>/assets/index.html with `remoteUrl`
// filled in.
std::string fallbackPageFrom(const std::string& sourceDir, const std::string& remoteUrl);

#ifdef PH_SOURCE_DIR
inline std::string fallbackPage(const std::string& remoteUrl = "https://hall.varnel.com/") {
  return fallbackPageFrom(PH_SOURCE_DIR, remoteUrl);
}
#endif

// Owns the bytes a ContentTable refers to. Not movable: the table points
// into it. Add everything, then call table() / store().
class OwnedContentTable {
 public:
  OwnedContentTable() = default;
  OwnedContentTable(const OwnedContentTable&) = delete;
  OwnedContentTable& operator=(const OwnedContentTable&) = delete;

  // A file stored compressed.
  OwnedContentTable& file(std::string key, std::string_view content);
  // An entry whose stored bytes are exactly `stored` (e.g. damaged data).
  OwnedContentTable& raw(std::string key, std::vector<std::uint8_t> stored);
  OwnedContentTable& globalHash(shell::CspHashKind kind, std::string source);
  OwnedContentTable& pageHash(std::string pageKey, shell::CspHashKind kind, std::string source);

  const shell::ContentTable& table();
  std::shared_ptr<shell::EmbeddedContentStore> store();

 private:
  std::deque<std::string> strings_;  // stable addresses for keys and sources
  std::deque<std::vector<std::uint8_t>> data_;
  std::vector<shell::ContentEntry> entries_;
  std::vector<shell::CspHash> global_;
  std::deque<std::vector<shell::CspHash>> pageHashStorage_;
  std::vector<std::string_view> pageKeys_;
  std::vector<shell::PageCspHashes> pages_;
  shell::ContentTable table_;
};

}  // namespace ph::test

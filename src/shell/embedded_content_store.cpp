/*
 * Serves files from a compiled table of Brotli data. A request path goes through resolve(), which
 * cleans it, tries several file names in turn, turns each into a table key with makeKey() and asks
 * get() for it; get() decompresses the matching entry on every call. The store holds only spans
 * and changes nothing after construction.
 */
#include "shell/embedded_content_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include <brotli/decode.h>

#include "web/percent_decode.h"
#include "web/utf8.h"

namespace ph::shell {

namespace {

constexpr std::size_t kPiece = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::string makeKey(std::string_view path) {
  std::string text = web::toValidUtf8(path);
  if (text.empty() || text.front() != '/') text.insert(text.begin(), '/');
  return text;
}

std::optional<std::string> brotliDecompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) std::abort();  // out of memory

  std::string out;
  out.reserve(compressed.size());
  std::array<std::uint8_t, kPiece> piece;
  std::size_t fed = 0;  // bytes of `compressed` handed to the decoder so far
  const std::uint8_t* nextIn = nullptr;
  std::size_t availIn = 0;

  for (;;) {
    // Refilled only once the decoder has used up the last piece. An input of 5000 bytes is fed as
    // 4096, then 904.
    if (availIn == 0 && fed < compressed.size()) {
      availIn = std::min(kPiece, compressed.size() - fed);
      nextIn = compressed.data() + fed;
      fed += availIn;
    }
    // The output window starts afresh each round, so piece.size() - availOut is exactly what this
    // call produced.
    std::uint8_t* nextOut = piece.data();
    std::size_t availOut = piece.size();
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &availIn, &nextIn, &availOut, &nextOut, nullptr);
    out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - availOut);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more but all input was handed over, so the partial output is
        // discarded. Empty input ends here too.
        if (fed >= compressed.size()) return std::nullopt;  // stream ends early
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

// The table holds a handful of entries (one in this program): a scan with
// a full byte comparison is the exact-key map here.
std::optional<std::string> EmbeddedContentStore::get(std::string_view key) const {
  for (const ContentEntry& e : table_.entries) {
    if (e.key == key) return brotliDecompress(e.data);
  }
  return std::nullopt;
}

std::vector<CspHash> EmbeddedContentStore::cspHashes(std::string_view pageKey) const {
  // Global hashes come first, then those of the first entry matching the page; an unknown page
  // gets the global ones alone.
  std::vector<CspHash> out(table_.globalCspHashes.begin(), table_.globalCspHashes.end());
  for (const PageCspHashes& page : table_.pageCspHashes) {
    if (page.key == pageKey) {
      out.insert(out.end(), page.hashes.begin(), page.hashes.end());
      break;
    }
  }
  return out;
}

host::Resolution EmbeddedContentStore::resolve(std::string_view rawPath) const {
  // One trailing slash is dropped before decoding, so an encoded %2F at the end is not affected by
  // this step.
  if (!rawPath.empty() && rawPath.back() == '/') rawPath.remove_suffix(1);
  std::string text = web::percentDecodeUtf8Lossy(rawPath);
  std::string requestPath;
  if (text.empty()) {
    requestPath = "index.html";
  } else {
    requestPath = std::move(text);
    if (requestPath.front() == '/') requestPath.erase(0, 1);
  }

  // The first hit wins: "docs/" tries /docs, /docs.html, /docs/index.html, then /index.html. The
  // last makes unknown paths show the start page.
  const std::string candidates[] = {requestPath, requestPath + ".html", requestPath + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = makeKey(candidate);
    // An entry that fails to decompress counts as absent, and the next candidate is tried.
    if (std::optional<std::string> bytes = get(key)) {
      return {requestPath, host::ResolvedContent{std::move(*bytes), std::move(key)}};
    }
  }
  std::string message = "asset not found: " + requestPath;
  return {std::move(requestPath), fail(std::move(message))};
}

}  // namespace ph::shell

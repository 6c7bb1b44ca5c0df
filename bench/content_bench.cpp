// Cost of one local content request for the fallback page: resolve (key
// lookup + Brotli decoding), content sniffing, and the whole response as the
// scheme handler builds it on a worker. Reported per request (ns) and as
// requests per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "host/local_content/local_content_scheme.h"
#include "shell/embedded_content_store.h"
#include "web/content_sniff.h"

namespace {

using namespace ph;

// The fallback page as the build makes it: assets/index.html with the
// remote origin filled in, Brotli quality 11.
struct Fixture {
  std::string page;
  std::vector<std::uint8_t> stored;
  std::vector<host::ContentEntry> entries;
  shell::ContentTable table;
  std::unique_ptr<shell::EmbeddedContentStore> store;

  Fixture() {
    std::ifstream in(PH_SOURCE_DIR "/assets/index.html", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    page = ss.str();
    const std::string placeholder = "@REMOTE_URL@";
    std::size_t at = page.find(placeholder);
    if (at == std::string::npos) std::abort();
    page.replace(at, placeholder.size(), "https://hall.varnel.com/");
    std::size_t size = BrotliEncoderMaxCompressedSize(page.size());
    stored.resize(size);
    if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                               reinterpret_cast<const std::uint8_t*>(page.data()), &size, stored.data())) {
      std::abort();
    }
    stored.resize(size);
    entries = {{"/index.html", stored}};
    table = {entries, {}, {}};
    store = std::make_unique<shell::EmbeddedContentStore>(table);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Decompress(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.store->get("/index.html"));
  state.SetItemsProcessed(state.iterations());
  state.counters["page_bytes"] = static_cast<double>(f.page.size());
  state.counters["stored_bytes"] = static_cast<double>(f.stored.size());
}
BENCHMARK(BM_Decompress);

void BM_ResolveFallback(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.store->resolve("/missing/app.js"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveFallback);

void BM_Sniff(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(web::mediaTypeFor("missing/app.js", f.page));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sniff);

// Worst case for the table: a body that passes no row.
void BM_SniffNoMatch(benchmark::State& state) {
  const std::string body = "just some plain text that no signature knows";
  for (auto _ : state) benchmark::DoNotOptimize(web::sniffMediaType(body));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SniffNoMatch);

void BM_Response(benchmark::State& state) {
  Fixture& f = fixture();
  host::LocalContentConfig config;
  config.windowOrigin = "https://hall.varnel.com";
  const std::string url = state.range(0) == 0 ? "vantle://localhost/" : "vantle://localhost/missing/app.js?v=1#x";
  for (auto _ : state) benchmark::DoNotOptimize(host::buildLocalContentResponse(url, *f.store, config));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Response)->Arg(0)->Arg(1);

}  // namespace

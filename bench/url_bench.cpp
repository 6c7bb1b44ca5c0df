// Parsing speed of the URL parser over a mixed corpus (absolute, relative,
// IDNA, IPv4/IPv6, file, opaque) and over every input of the
// web-platform-tests URL data (tests/wpt/urltestdata.json, failures
// included), reported as URLs per second; the per-URL time is the per_url
// counter.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "web/url/url.h"

namespace {

// Items per second plus the inverse, seconds per URL (printed with an SI
// suffix, e.g. "530n" = 530 ns per URL).
void reportPerUrl(benchmark::State& state, size_t perIteration) {
  const auto items = static_cast<int64_t>(state.iterations() * perIteration);
  state.SetItemsProcessed(items);
  state.counters["per_url"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> urls = {
      "https://hall.varnel.com/",
      "https://user:pass@example.com:8443/a/b/../c/./d?x=1&y=two#frag",
      "http://EXAMPLE.com./index.html",
      "https://faß.de/straße?q=ü",
      "http://xn--fa-hia.de/",
      "http://0x7f.1/",
      "http://[2001:db8:0:0:0:0:2:1]:8080/x",
      "file:///C:/Users/someone/Documents/file.txt",
      "vantle://app/index.html?mode=dark",
      "mailto:someone@example.com",
      "data:text/plain;base64,SGVsbG8=",
      "https://example.org/a%20b/%2e%2e/c?k=v v#f f",
      "ws://localhost:9000/socket",
      "blob:https://example.com/550e8400-e29b-41d4-a716-446655440000",
      "https://a.b.c.d.example.co.uk/very/long/path/with/many/segments/and/a/file.tar.gz?query=string&more=1",
  };
  return urls;
}

void BM_ParseAbsolute(benchmark::State& state) {
  const auto& urls = corpus();
  for (auto _ : state) {
    for (const auto& u : urls) benchmark::DoNotOptimize(ph::web::parseUrl(u));
  }
  reportPerUrl(state, urls.size());
}
BENCHMARK(BM_ParseAbsolute);

void BM_ParseRelative(benchmark::State& state) {
  const auto base = ph::web::parseUrl("https://example.com/dir/sub/page.html?q#f");
  const std::vector<std::string> refs = {"x", "../y/z", "/abs", "?q2", "#h", "//other.org/p", "./a/./b/../c"};
  for (auto _ : state) {
    for (const auto& r : refs) benchmark::DoNotOptimize(ph::web::parseUrl(r, &*base));
  }
  reportPerUrl(state, refs.size());
}
BENCHMARK(BM_ParseRelative);

void BM_ParseAndSerialize(benchmark::State& state) {
  const auto& urls = corpus();
  for (auto _ : state) {
    for (const auto& u : urls) {
      auto parsed = ph::web::parseUrl(u);
      if (parsed) benchmark::DoNotOptimize(parsed->href());
    }
  }
  reportPerUrl(state, urls.size());
}
BENCHMARK(BM_ParseAndSerialize);

// The rows of urltestdata.json: each input with its base parsed beforehand
// (rows whose base itself fails are left out: they never reach the input).
struct WptInput {
  std::string input;
  const ph::web::Url* base;
};

const std::vector<WptInput>& wptInputs() {
  static std::map<std::string, ph::web::Url> bases;
  static const std::vector<WptInput> inputs = [] {
    std::vector<WptInput> out;
    std::ifstream file(std::string(PH_SOURCE_DIR) + "/tests/wpt/urltestdata.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    for (const auto& row : nlohmann::json::parse(text.str())) {
      if (row.is_string()) continue;
      const ph::web::Url* base = nullptr;
      if (!row.at("base").is_null()) {
        const std::string baseString = row.at("base");
        auto it = bases.find(baseString);
        if (it == bases.end()) {
          auto parsed = ph::web::parseUrl(baseString);
          if (!parsed) continue;
          it = bases.emplace(baseString, std::move(*parsed)).first;
        }
        base = &it->second;
      }
      out.push_back(WptInput{row.at("input"), base});
    }
    return out;
  }();
  return inputs;
}

void BM_ParseWptUrlTestData(benchmark::State& state) {
  const auto& inputs = wptInputs();
  if (inputs.empty()) {
    state.SkipWithError("tests/wpt/urltestdata.json not found");
    return;
  }
  for (auto _ : state) {
    for (const auto& row : inputs) benchmark::DoNotOptimize(ph::web::parseUrl(row.input, row.base));
  }
  state.counters["urls"] = static_cast<double>(inputs.size());
  reportPerUrl(state, inputs.size());
}
BENCHMARK(BM_ParseWptUrlTestData);

// A 1 MiB path: must stay linear.
void BM_ParseLongPath(benchmark::State& state) {
  std::string input = "https://example.com";
  while (input.size() < (1u << 20)) input += "/seg/../a%2e/";
  for (auto _ : state) benchmark::DoNotOptimize(ph::web::parseUrl(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLongPath)->Unit(benchmark::kMillisecond);

}  // namespace

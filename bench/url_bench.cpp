// URL parsing throughput over every input of the web-platform-tests URL data (with its base,
// which is parsed each time as well, as `new URL(input, base)` does). Items are URLs parsed;
// bench/url_compare.sh sets these figures beside Node's built-in URL on the same inputs.

#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/url.h"

namespace {

struct Case {
  std::string input;
  std::optional<std::string> base;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    std::vector<Case> out;
    std::ifstream file(ZUNRI_SHARED_DIR "/testdata/wpt/url/resources/urltestdata.json");
    const auto data = nlohmann::json::parse(file, nullptr, false);
    if (data.is_discarded()) return out;
    for (const auto& test : data) {
      if (!test.is_object()) continue;
      Case c{test["input"].get<std::string>(), std::nullopt};
      if (test.contains("base") && test["base"].is_string()) c.base = test["base"].get<std::string>();
      out.push_back(std::move(c));
    }
    return out;
  }();
  return all;
}

int64_t input_bytes() {
  int64_t bytes = 0;
  for (const auto& c : cases()) bytes += static_cast<int64_t>(c.input.size() + (c.base ? c.base->size() : 0));
  return bytes;
}

// Parse only: the URL record.
void BM_UrlParse(benchmark::State& state) {
  const auto& all = cases();
  if (all.empty()) state.SkipWithError("urltestdata.json not found");
  for (auto _ : state) {
    for (const auto& c : all) {
      auto url =
          c.base ? zunri::support::parse(c.input, std::string_view(*c.base)) : zunri::support::parse(c.input);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
  state.SetBytesProcessed(state.iterations() * input_bytes());
}
BENCHMARK(BM_UrlParse);

// Parse and serialize: what `new URL(input, base).href` gives script.
void BM_UrlParseHref(benchmark::State& state) {
  const auto& all = cases();
  if (all.empty()) state.SkipWithError("urltestdata.json not found");
  for (auto _ : state) {
    size_t length = 0;
    for (const auto& c : all) {
      auto url =
          c.base ? zunri::support::parse(c.input, std::string_view(*c.base)) : zunri::support::parse(c.input);
      if (url) length += url->href().size();
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
  state.SetBytesProcessed(state.iterations() * input_bytes());
}
BENCHMARK(BM_UrlParseHref);

}  // namespace

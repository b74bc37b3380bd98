// The permission check a page call passes before anything runs: an allowed call from the
// buddy page and a refused facility call, on the shipped permission data.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>

#include "app/app_context.h"
#include "app/permissions.h"

namespace {

using zunri::app::Caller;
using zunri::app::CallerKind;
using zunri::app::Permissions;

const Permissions& permissions() {
  static const Permissions resolved = [] {
    auto r = Permissions::resolve(zunri::app::compiled_app_inputs().permissions_json, "https://localhost:8443");
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      std::abort();
    }
    return std::move(*r);
  }();
  return resolved;
}

void BM_CheckAllowedBuddyPage(benchmark::State& state) {
  const Caller caller{"buddy", "buddy", "https://localhost:8443/web/?buddy=desktop", CallerKind::remote};
  for (auto _ : state) {
    auto decision = permissions().check("buddy_hitbox", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckAllowedBuddyPage);

void BM_CheckAllowedOriginForm(benchmark::State& state) {
  const Caller caller{"main", "main", "https://localhost:8443", CallerKind::remote};
  for (auto _ : state) {
    auto decision = permissions().check("open_main", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckAllowedOriginForm);

void BM_CheckAllowedLocal(benchmark::State& state) {
  const Caller caller{"main", "main", "zunri://localhost", CallerKind::local};
  for (auto _ : state) {
    auto decision = permissions().check("buddy_show", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckAllowedLocal);

void BM_CheckRefusedFacilityCommand(benchmark::State& state) {
  const Caller caller{"main", "main", "https://localhost:8443/web/", CallerKind::remote};
  for (auto _ : state) {
    auto decision = permissions().check("plugin:opener|open_url", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckRefusedFacilityCommand);

void BM_CheckRefusedWwwHost(benchmark::State& state) {
  const Caller caller{"main", "main", "https://www.localhost:8443/web/", CallerKind::remote};
  for (auto _ : state) {
    auto decision = permissions().check("buddy_hitbox", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckRefusedWwwHost);

// The first call from a new caller URL: the patterns run (the per-thread memo holds four
// URLs, so cycling through eight misses every time).
void BM_CheckAllowedNewCallerUrl(benchmark::State& state) {
  const char* const urls[] = {"https://localhost:8443/a", "https://localhost:8443/b", "https://localhost:8443/c",
                              "https://localhost:8443/d", "https://localhost:8443/e", "https://localhost:8443/f",
                              "https://localhost:8443/g", "https://localhost:8443/h"};
  std::size_t i = 0;
  for (auto _ : state) {
    const Caller caller{"main", "main", urls[i++ % 8], CallerKind::remote};
    auto decision = permissions().check("buddy_hitbox", caller);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckAllowedNewCallerUrl);

}  // namespace

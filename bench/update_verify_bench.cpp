// Verification of a 256 MB release, both signature forms, against the minisign program on
// the same files in the same run; and the peak memory of a download plus verification.
// Figures are printed, never asserted. bench/update_verify.sh runs both parts.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <random>

#include "../tests/unit/update/update_test_support.h"
#include "update/update_service.h"
#include "update/verify.h"

namespace {

using namespace zunri::update;
using namespace zunri::update::testing;

constexpr size_t kFileSize = size_t{256} << 20;

// The release file on disk with both signatures; made once per process.
struct Files {
  ScratchDir dir;
  MinisignKey key{dir.path(), "bench"};
  fs::path file = dir / "release.bin";
  fs::path prehashed_sig = dir / "release.prehashed.minisig";
  fs::path legacy_sig = dir / "release.legacy.minisig";
  std::string prehashed_text;
  std::string legacy_text;

  Files() {
    std::string bytes(kFileSize, '\0');
    std::mt19937_64 random(42);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      uint64_t value = random();
      std::memcpy(bytes.data() + i, &value, 8);
    }
    write_file(file, bytes);
    prehashed_text = key.sign(file, "version:0.2.0", false);
    fs::rename(file.string() + ".minisig", prehashed_sig);
    legacy_text = key.sign(file, "version:0.2.0", true);
    fs::rename(file.string() + ".minisig", legacy_sig);
  }
};

Files& files() {
  static Files made;
  return made;
}

AvailableUpdate update_for(const std::string& signature_text) {
  AvailableUpdate update;
  update.version = "0.2.0";
  update.signature = base64(signature_text);
  return update;
}

const std::string& pubkey() {
  static const std::string text = files().key.pubkey_text();
  return text;
}

const std::string& bytes() {
  static const std::string loaded = read_file(files().file);
  return loaded;
}

void verify(benchmark::State& state, bool prehashed) {
  auto update = update_for(prehashed ? files().prehashed_text : files().legacy_text);
  const std::string& data = bytes();
  for (auto _ : state) {
    auto status = verify_package(update, pubkey(), data);
    if (!status) state.SkipWithError(status.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void minisign_cli(benchmark::State& state, bool prehashed) {
  const fs::path& sig = prehashed ? files().prehashed_sig : files().legacy_sig;
  std::string command = "minisign -V -q -p " + quoted(files().key.pub()) + " -m " + quoted(files().file) +
                        " -x " + quoted(sig) + (prehashed ? " -H" : "") + " >/dev/null 2>&1";
  (void)bytes();  // the file is in the page cache, as for the in-memory verification
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = run(command);
    auto end = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError("minisign -V failed");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_VerifyPrehashed(benchmark::State& state) {
  verify(state, true);
}
void BM_VerifyLegacy(benchmark::State& state) {
  verify(state, false);
}
void BM_MinisignCliPrehashed(benchmark::State& state) {
  minisign_cli(state, true);
}
void BM_MinisignCliLegacy(benchmark::State& state) {
  minisign_cli(state, false);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Run on its own (a process that has not loaded the file): downloads the release over
// loopback HTTPS into memory and verifies it; reports the process's peak resident memory.
void BM_DownloadAndVerifyPeakRss(benchmark::State& state) {
  Files& f = files();
  HttpsServer server;
  server.set_routes({{"/release.bin", Route(200, "", f.file.string())}});
  long before = peak_rss_kib();
  for (auto _ : state) {
    auto update = update_for(f.prehashed_text);
    update.download_url = server.url("/release.bin");
    InstallSettings settings;
    settings.http.extra_ca_file = server.ca_file();
    auto downloaded = download_package(update, settings);
    if (!downloaded) {
      state.SkipWithError(downloaded.error().c_str());
      break;
    }
    auto status = verify_package(update, pubkey(), *downloaded);
    if (!status) state.SkipWithError(status.error().c_str());
  }
  long peak = peak_rss_kib();
  state.counters["file_MiB"] = static_cast<double>(kFileSize >> 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
}

BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MinisignCliPrehashed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MinisignCliLegacy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DownloadAndVerifyPeakRss)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

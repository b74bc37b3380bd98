#!/usr/bin/env bash
# Verification throughput on a 256 MB release (prehashed and legacy Minisign forms) against
# `minisign -V` on the same files, and the peak memory of download + verification (in a
# process of its own, so the in-memory copy of the first part does not count).
#   bench/update_verify.sh [build folder]      (default: build)
set -euo pipefail
build=${1:-build}
exe="$build/bench/update_verify_bench"
[ -x "$exe" ] || cmake --build "$build" --target update_verify_bench
"$exe" --benchmark_filter='Verify(Prehashed|Legacy)|MinisignCli' --benchmark_counters_tabular=true
"$exe" --benchmark_filter='DownloadAndVerifyPeakRss' --benchmark_counters_tabular=true

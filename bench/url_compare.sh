#!/usr/bin/env bash
# URL parsing throughput of this parser (bench/url_bench.cpp, parse + href) against Node's
# built-in URL (bench/url_node_bench.js) on the same web-platform-tests inputs, and the ratio.
# Usage: bench/url_compare.sh [build folder]   (default: build; url_bench is built there if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
wpt=${ZUNRI_SHARED_DIR:-$PWD/../shared}/testdata/wpt

[ -x "$build/bench/url_bench" ] || cmake --build "$build" --target url_bench >/dev/null
ours_json=$("$build/bench/url_bench" --benchmark_filter=BM_UrlParseHref --benchmark_min_time=3 \
            --benchmark_format=json 2>/dev/null)
ours=$(python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["items_per_second"])' <<<"$ours_json")
# One V8 thread (no concurrent GC helpers), so its CPU time is the parsing's alone.
node_json=$(node --single-threaded bench/url_node_bench.js "$wpt/url/resources/urltestdata.json" 3)
node=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["urls_per_second"])' <<<"$node_json")

python3 - "$ours" "$node" <<'PY'
import sys
ours, node = float(sys.argv[1]), float(sys.argv[2])
print(f"zunri URL parser: {ours / 1e6:8.3f} M URLs/s ({1e9 / ours:7.1f} ns/URL, CPU time)")
print(f"Node URL        : {node / 1e6:8.3f} M URLs/s ({1e9 / node:7.1f} ns/URL, CPU time)")
print(f"ratio (zunri / Node): {ours / node:.2f}x")
PY

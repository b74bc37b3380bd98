#!/usr/bin/env bash
# Process-level figures of the shell, printed only (never asserted):
#  1. start-up: process start -> the stand-in's main page reports it has loaded, for the shell
#     and for a bare WebKitGTK program loading the same page, interleaved, N runs each;
#  2. memory: total PSS of the shell's process tree with both windows loaded, against a bare
#     program with two unrelated plain web views loading the same two pages.
# Needs a build folder configured with the stand-in's CA (ZUNRI_TEST_CA_FILE) and origin.
#   bench/startup_memory.sh [build-folder] [runs]     (runs under its own Xvfb display)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}

if [ -z "${ZUNRI_BENCH_INNER:-}" ]; then
  ZUNRI_BENCH_INNER=1 exec "$root/tests/run-under-xvfb.sh" "$0" "$build" "$runs"
fi

exe="$build/src/main/zunri"
origin=$(sed -n 's/^ZUNRI_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
ca=$(sed -n 's/^ZUNRI_TEST_CA_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
host=$(printf '%s\n' "$origin" | sed -n 's#^https://\([^/:]*\).*#\1#p')
port=$(printf '%s\n' "$origin" | sed -n 's#^https://[^/:]*:\([0-9][0-9]*\)/*$#\1#p')
port=${port:-443}
standin_dir=$(dirname "$ca")
work=$(mktemp -d)
bare="$build/bench/bare_webview"
mkdir -p "$build/bench"
if [ ! -x "$bare" ] || [ "$root/bench/bare_webview.cpp" -nt "$bare" ]; then
  g++ -O2 -std=c++20 -o "$bare" "$root/bench/bare_webview.cpp" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
fi

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

log="$work/stand-in.log"
python3 "$root/tools/stand-in/server.py" --dir "$standin_dir" --port "$port" >"$log" 2>/dev/null &
pids+=($!)
until grep -q '^stand-in: serving' "$log"; do sleep 0.1; done

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

# Milliseconds from start to the n-th "page ready: main" line after `before` lines.
wait_ready() {  # wait_ready <lines-before> <what>
  local before=$1 what=$2
  for _ in $(seq 1 3000); do
    if [ "$(tail -n +"$((before + 1))" "$log" | grep -c "page ready: $what")" -ge 1 ]; then return 0; fi
    sleep 0.01
  done
  echo "timed out waiting for the $what page" >&2
  return 1
}

now_ms() { date +%s%3N; }

tree_pss_kb() {  # total PSS of a process and all its descendants
  local pid=$1 total=0 p
  for p in $pid $(pgrep -P "$pid"; for c in $(pgrep -P "$pid"); do pgrep -P "$c"; done); do
    local v
    v=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}

start_one() {  # start_one shell|bare -> prints ms to main page loaded
  local kind=$1 before t0 pid
  before=$(wc -l <"$log")
  t0=$(now_ms)
  if [ "$kind" = shell ]; then
    "$exe" >/dev/null 2>&1 &
  else
    "$bare" --ca "$ca" --host "$host" "$origin/web/" >/dev/null 2>&1 &
  fi
  pid=$!
  wait_ready "$before" main
  echo $(($(now_ms) - t0))
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

shell_times=()
bare_times=()
for i in $(seq 1 "$runs"); do
  rm -rf "$work/data" "$work/cache" 2>/dev/null || true
  shell_times+=("$(start_one shell)")
  rm -rf "$work/data" "$work/cache" 2>/dev/null || true
  bare_times+=("$(start_one bare)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ms=$(median "${shell_times[@]}")
mb=$(median "${bare_times[@]}")
echo "start-up to main page loaded, $runs interleaved runs each (ms):"
echo "  shell: ${shell_times[*]}  median $ms"
echo "  bare:  ${bare_times[*]}  median $mb"
awk -v s="$ms" -v b="$mb" 'BEGIN {printf "  ratio shell/bare (medians): %.2f\n", s / b}'

# Memory, with both pages loaded and settled.
measure_memory() {  # measure_memory command args... -> prints "<PSS kB> <processes>"
  local before pid pss procs
  before=$(wc -l <"$log")
  "$@" >/dev/null 2>&1 &
  pid=$!
  wait_ready "$before" main
  wait_ready "$before" buddy
  sleep 3
  pss=$(tree_pss_kb "$pid")
  procs=$(($(pgrep -P "$pid" | wc -l) + 1))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$pss $procs"
}
read -r shell_pss shell_procs < <(measure_memory "$exe")
read -r bare_pss bare_procs < <(measure_memory "$bare" --ca "$ca" --host "$host" "$origin/web/" "$origin/web/?buddy=desktop")

echo "memory, total PSS of the process tree with both pages loaded:"
echo "  shell (2 windows, related views): $((shell_pss / 1024)) MiB in $shell_procs processes"
echo "  bare (2 unrelated web views):     $((bare_pss / 1024)) MiB in $bare_procs processes"
awk -v s="$shell_pss" -v b="$bare_pss" 'BEGIN {printf "  ratio shell/bare: %.2f\n", s / b}'

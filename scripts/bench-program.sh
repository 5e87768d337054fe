#!/usr/bin/env bash
# Measures the real program side by side with yardsticks built the same
# way, each as a ratio: start-up to the intro window mapped, and peak
# memory, against a minimal Qt 6 Widgets dialog program; OK in the editor
# to PROGMAN.INI saved and protected, against copying and syncing the same
# files. Runs under its own Xvfb when there is no display.
# Usage: bash scripts/bench-program.sh [RUNS]   (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
if [ -z "${PMW_BENCH_INNER:-}" ]; then
  bash scripts/install-deps.sh
  PMW_BUILD_DIR=${PMW_BUILD_DIR:-build-release} bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release
  if [ -z "${DISPLAY:-}" ]; then
    exec env PMW_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
  fi
fi
build=${PMW_BUILD_DIR:-build-release}
unset QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windir=$("$build/tests/fixtures/pmw-make-demo" "$work/c")
cp "$build/src/pmwarden" "$build/src/PMWARDEN.HLP" "$work/c/PMWARDEN/"
export WINDIR="$windir"

# One run: milliseconds from the start to the window mapped, and the peak
# resident memory in KiB; Escape then closes the program.
measure() {
  local title=$1
  shift
  local start end id
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" 2>/dev/null &
  local pid=$!
  until id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do :; done
  end=$(date +%s%N)
  sleep 0.3
  xdotool windowfocus "${id%%$'\n'*}"; xdotool key Escape
  wait "$pid" || true
  echo "$(((end - start) / 1000)) $(cat "$work/rss")"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$work/pmwarden" && : >"$work/minimal"
measure "PMWarden" "$work/c/PMWARDEN/pmwarden" >/dev/null  # warm the caches once
measure "Minimal" "$build/bench/pmw-minimal-dialog" >/dev/null
for _ in $(seq "$runs"); do  # alternating, so both see the same machine
  measure "PMWarden" "$work/c/PMWARDEN/pmwarden" >>"$work/pmwarden"
  measure "Minimal" "$build/bench/pmw-minimal-dialog" >>"$work/minimal"
done
start_p=$(cut -d' ' -f1 "$work/pmwarden" | median)
start_m=$(cut -d' ' -f1 "$work/minimal" | median)
rss_p=$(cut -d' ' -f2 "$work/pmwarden" | median)
rss_m=$(cut -d' ' -f2 "$work/minimal" | median)

"$build/bench/pmw_bench" --benchmark_filter='ApplySettingsProtected|CopyAndSyncTheSameFiles' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv \
  2>/dev/null >"$work/apply.csv"
apply=$(grep "^\"BM_ApplySettingsProtected/real_time_median\"" "$work/apply.csv" | cut -d, -f3)
copy=$(grep "^\"BM_CopyAndSyncTheSameFiles/real_time_median\"" "$work/apply.csv" | cut -d, -f3)

awk -v runs="$runs" -v sp="$start_p" -v sm="$start_m" -v rp="$rss_p" -v rm="$rss_m" \
  -v ap="$apply" -v cp="$copy" 'BEGIN {
  printf "%-48s %12s %12s %7s %6s\n", "median of " runs " runs", "pmwarden", "yardstick", "ratio", "goal"
  printf "%-48s %9.1f ms %9.1f ms %7.2f %6s\n", "start to the window mapped", sp / 1000, sm / 1000, sp / sm, "1.15"
  printf "%-48s %9.1f MB %9.1f MB %7.2f %6s\n", "peak memory (resident)", rp / 1024, rm / 1024, rp / rm, "1.2"
  printf "%-48s %9.2f ms %9.2f ms %7.2f %6s\n", "OK to PROGMAN.INI saved and protected (real time)", ap / 1000, cp / 1000, ap / cp, "1.5"
}'

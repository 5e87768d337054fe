#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (every library with coverage,
# ASan and UBSan) into build-fuzz/, checks that the libraries carry
# coverage, makes the seed corpora with the fixture generator and runs each
# target for SECONDS (default 30), then prints executions, edges and
# crashes. Usage: bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ini group_title settings_record dos_path launcher profile file_shape record)
bash scripts/install-deps.sh
build=${PMW_FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPMW_BUILD_FUZZERS=ON -DPMW_BUILD_TESTS=OFF -DPMW_BUILD_BENCHMARKS=OFF -DPMW_BUILD_WINDOWS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

# Without coverage in the libraries libFuzzer sees only the target's file.
for lib in pmw_platform pmw_progman pmw_access pmw_startup pmw_companion; do
  if [ "$(nm "$build/src/lib$lib.a" 2>/dev/null | grep -c __sanitizer_cov_8bit_counters_init)" = 0 ]; then
    echo "fuzz build: lib$lib.a carries no coverage instrumentation" >&2
    exit 1
  fi
done

rm -rf "$build/seeds"
"$build/fuzz/pmw-make-seeds" "$build/seeds"
status=0
printf '%-18s %10s %10s %8s %8s\n' target seconds executions edges crashes
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/crashes/$t"
  log="$build/fuzz-$t.log"
  set +e
  "$build/fuzz/pmw_${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=1024 -artifact_prefix="$build/crashes/$t/" "$corpus" "$build/seeds/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo 0)
  crashes=$(find "$build/crashes/$t" -type f | wc -l)
  printf '%-18s %10s %10s %8s %8s\n' "$t" "$seconds" "${runs:-0}" "${edges:-0}" "$crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    echo "fuzz target $t failed (exit $rc); its log: $log" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status

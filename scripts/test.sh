#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test, then each fuzz
# target for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PMW_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# Every tool is installed above: a test that misses one fails, with the
# reason, instead of skipping.
export PMW_TEST_ALL_TOOLS=1
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
# Each fuzz target for a short bounded time, under ASan and UBSan (clang);
# PMW_FUZZ_SECONDS=0 leaves them out.
fuzz_seconds=${PMW_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" != 0 ]; then
  bash scripts/fuzz.sh "$fuzz_seconds"
fi

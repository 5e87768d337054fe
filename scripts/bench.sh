#!/usr/bin/env bash
# Builds in release mode and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
PMW_BUILD_DIR=${PMW_BUILD_DIR:-build-release} bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release
"${PMW_BUILD_DIR:-build-release}/bench/pmw_bench" "$@"

#!/usr/bin/env bash
# Configures and builds PMWarden into build/ (or $PMW_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PMW_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" -j "$jobs"

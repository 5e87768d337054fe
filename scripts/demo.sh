#!/usr/bin/env bash
# Installs what is needed, builds, writes a demo Windows installation into
# build/demo (made afresh each time) and starts PMWarden on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PMW_BUILD_DIR:-build}
rm -rf "$build_dir/demo"
windir=$("$build_dir/tests/fixtures/pmw-make-demo" "$build_dir/demo")
echo "Demo Windows directory: $windir"
WINDIR="$windir" exec "$build_dir/src/pmwarden" "$@"

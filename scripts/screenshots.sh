#!/usr/bin/env bash
# Builds, then takes a picture of every window on the demo Windows
# installation into docs/screenshots/ (offscreen: no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PMW_BUILD_DIR:-build}
mkdir -p docs/screenshots
# Qt's own settings (the file dialog's columns and side bar) start afresh
# for the pictures, and those of whoever takes them are left alone.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME=$settings
QT_QPA_PLATFORM=offscreen "$build_dir/tests/screenshots/pmw-screenshots" docs/screenshots src/resources/PMWARDEN.HLP
# The lock editor and the restart dialog on a dark palette, and at twice
# the scale, as a desktop set so starts them.
QT_QPA_PLATFORM=offscreen "$build_dir/tests/screenshots/pmw-screenshots" docs/screenshots src/resources/PMWARDEN.HLP dark
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 "$build_dir/tests/screenshots/pmw-screenshots" docs/screenshots src/resources/PMWARDEN.HLP 2x

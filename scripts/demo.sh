#!/usr/bin/env bash
# Installs what is needed, builds, writes a demo Windows installation into
# build/demo (made afresh each time) and starts PMWarden on it, with its
# windows. Arguments go to pmwarden: `bash scripts/demo.sh -uninstall`, or
# `bash scripts/demo.sh xmessage hello` for the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
The demo shows PMWarden's windows, and there is no display here (DISPLAY is not set).
- On a machine with a desktop, run it from a terminal of that desktop.
- Without one, run it on a virtual X server:  xvfb-run -a bash scripts/demo.sh
  (install it with: apt-get install -y xvfb xauth), and look at the windows as
  pictures with:  bash scripts/screenshots.sh   (writes docs/screenshots/*.png)
TEXT
  exit 1
fi
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${PMW_BUILD_DIR:-build}
demo="$build_dir/demo"
rm -rf "$demo"
windir=$("$build_dir/tests/fixtures/pmw-make-demo" "$demo")
demo=$(cd "$demo" && pwd)

# PMWarden installed beside its group, as an installer would put it: its
# own copy (a password set in the demo stays in the demo), its help, the
# installer's backup of PROGMAN.INI, and the project marker, so that an
# uninstall in the demo starts no uninstall program.
cp "$build_dir/src/pmwarden" "$build_dir/src/pmwarden-ctl" "$build_dir/src/PMWARDEN.HLP" "$demo/PMWARDEN/"
cp "$windir/PROGMAN.INI" "$demo/PMWARDEN/PROGMAN.INI"
: >"$demo/PMWARDEN/pmwarden.pro"

# Restarting Windows in the demo only says what a real restart would do.
cat >"$demo/restart-windows" <<TEXT
#!/bin/sh
echo "PMWarden demo: now Windows would restart, and Program Manager would start with the new"
echo "settings in $windir/PROGMAN.INI. For a real installation set PMWARDEN_RESTART_COMMAND,"
echo "for example to 'wineboot --restart' for a Wine prefix, or a script that restarts DOSBox."
TEXT
chmod +x "$demo/restart-windows"

echo "Demo Windows directory: $windir"
echo "PMWarden: $demo/PMWARDEN/pmwarden (no password set; the editor's Password menu sets one)"
WINDIR="$windir" PMWARDEN_RESTART_COMMAND="$demo/restart-windows" \
  exec "$demo/PMWARDEN/pmwarden" "$@"

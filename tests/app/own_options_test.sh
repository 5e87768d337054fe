#!/usr/bin/env bash
# pmwarden --help, -h and --version answer on standard output and exit 0;
# any other command line is the launcher's, and Qt takes none of it.
# Usage: own_options_test.sh PMWARDEN MAKE-DEMO
set -euo pipefail
pmwarden=$1 make_demo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
WINDIR=$("$make_demo" "$work/demo")
export WINDIR
fail() { echo "FAIL: $*" >&2; exit 1; }
for option in --help -h; do
  out=$(env -u DISPLAY -u QT_QPA_PLATFORM "$pmwarden" "$option") || fail "$option exited non-zero"
  [[ $out == Usage:\ pmwarden* ]] || fail "$option printed: $out"
  [[ $out == *"Exit codes:"* ]] || fail "$option does not list the exit codes"
done
[ "$(env -u DISPLAY "$pmwarden" --version)" = "pmwarden 2.3" ] || fail "--version"

# "-platform" belongs to the program started: were it Qt's, Qt would look
# for that platform and fail at once; as the launcher's, the password is
# asked (on the offscreen platform nobody answers it) until the timeout.
rc=0
QT_QPA_PLATFORM=offscreen timeout 3 "$pmwarden" true -platform no-such-platform \
  >/dev/null 2>"$work/err" || rc=$?
err=$(cat "$work/err")
[ "$rc" = 124 ] || fail "the launcher's -platform reached Qt (exit $rc): $err"
[[ $err != *"cannot open a window"* ]] || fail "Qt took the launcher's -platform: $err"
echo "own options: --help, -h, --version; the launcher's arguments stay its own"

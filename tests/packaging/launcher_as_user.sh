#!/usr/bin/env bash
# Under an X server (xvfb-run), as the account under test: starts the
# launcher, pmwarden PROGRAM ARGUMENT..., types PASSWORD into its password
# dialog as a person would (real X input), and ends with the launcher's
# exit code once it has ended; 90 when no dialog came, 91 when it never ended.
# Usage: launcher_as_user.sh PMWARDEN PASSWORD PROGRAM [ARGUMENT...]
set -euo pipefail
pmwarden=$1 password=$2
shift 2
"$pmwarden" "$@" &
pid=$!
id=""
for _ in $(seq 300); do
  id=$(xdotool search --onlyvisible --name '^Password $' 2>/dev/null | head -n 1 || true)
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$id" ]; then
  kill "$pid" 2>/dev/null || true
  echo "launcher: no password dialog came" >&2
  exit 90
fi
# Without a window manager nobody hands the dialog the focus: it is given
# to it, as a person would click into it.
for _ in $(seq 100); do
  [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$id" ] && break
  xdotool windowfocus "$id" 2>/dev/null || true
  sleep 0.1
done
sleep 0.2
xdotool type --delay 30 "$password"
xdotool key Return
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  echo "launcher: it did not end after the password" >&2
  exit 91
fi
rc=0
wait "$pid" || rc=$?
exit "$rc"

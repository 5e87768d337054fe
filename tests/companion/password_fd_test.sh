#!/usr/bin/env bash
# --password-fd is parsed strictly and read within a bound: a number that
# would wrap round, a closed descriptor or one open for writing only (each
# a usage error, exit 2) and an endless one (/dev/zero) are each refused at
# once, with their reason, and nothing is written.
# Usage: password_fd_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3 set_password=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
"$set_password" "$work/bin/pmwarden" SECRET
windir=$("$make_demo" "$work/demo")
before=$(sha256sum "$windir/PROGMAN.INI")
ctl() { timeout 10 "$work/bin/pmwarden-ctl" --windows-dir "$windir" "$@" >"$work/out" 2>&1; }

cases=(
  "a number that would wrap round to 0|2|needs a file descriptor number|--password-fd 4294967296"
  "a number with a sign|2|needs a file descriptor number|--password-fd +3"
  "a closed descriptor|2|--password-fd 9: file descriptor 9 is not open; open it for reading|--password-fd 9"
  "a descriptor open for writing only|2|--password-fd 8: file descriptor 8 is open for writing only|--password-fd 8"
  "an endless line|4|the password line is longer than 255 characters|--password-fd 5"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name want message options <<<"$c"
  rc=0
  # shellcheck disable=SC2086
  ctl $options lock Games 5</dev/zero 8>/dev/null 9<&- </dev/null || rc=$?
  [ "$rc" = "$want" ] || { cat "$work/out"; fail "$name: exit $rc, expected $want"; }
  grep -qF -- "$message" "$work/out" || { cat "$work/out"; fail "$name: says not \"$message\""; }
  [ "$before" = "$(sha256sum "$windir/PROGMAN.INI")" ] || fail "$name: PROGMAN.INI was written"
  echo "ok: $name"
done
# A mistake in restrict's keys is the command line's: told before the
# password is read, so the descriptor's line is still there afterwards.
printf 'secret\n' >"$work/password"
for assignment in NoRun=2 Foo=1; do
  exec 7<"$work/password"
  rc=0
  ctl --password-fd 7 restrict "$assignment" || rc=$?
  left=$(cat <&7)
  exec 7<&-
  [ "$rc" = 2 ] || { cat "$work/out"; fail "restrict $assignment: exit $rc, expected 2"; }
  grep -qF "restrict $assignment: " "$work/out" || { cat "$work/out"; fail "restrict $assignment: not named"; }
  [ "$left" = secret ] || fail "restrict $assignment: the password was read before the mistake was told"
  [ "$before" = "$(sha256sum "$windir/PROGMAN.INI")" ] || fail "restrict $assignment: PROGMAN.INI was written"
  echo "ok: restrict $assignment told before the password is read"
done
echo secret | ctl --password-fd 0 lock Games || { cat "$work/out"; fail "the right password on 0 was refused"; }
echo "password descriptors: parsed strictly, read within a bound"

#!/bin/bash
# What passwd says when it cannot write the program that holds the
# password: "installed by a package" only of a program that is root's, as
# the packages install it; a program of the caller's own that is merely
# read-only is told without it.
# Usage: passwd_refusal_test.sh PMWARDEN-CTL   (as root)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root, to make a program that is root's and run as another account"
command -v setpriv >/dev/null || fail "setpriv is missing: the test cannot run as another account"
ctl=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/roots" "$work/own"
cp "$ctl" "$work/roots/pmwarden-ctl" && chmod 755 "$work/roots/pmwarden-ctl"
cp "$ctl" "$work/own/pmwarden-ctl" && chmod 555 "$work/own/pmwarden-ctl"
chown -R nobody "$work/own"

# Each case: the program, whether the words must be there.
for case in "roots yes" "own no"; do
  read -r where words <<<"$case"
  rc=0
  printf 'NEWPASS\nNEWPASS\n' |
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
      "$work/$where/pmwarden-ctl" --windows-dir "$work" --password-fd 0 passwd \
      >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 1 ] || fail "$where: passwd exited $rc, not 1: $(cat "$work/err")"
  grep -q -F "Unable to change password" "$work/err" || fail "$where: no refusal: $(cat "$work/err")"
  if [ "$words" = yes ]; then
    grep -q -F "(installed by a package, only root may change it)" "$work/err" ||
      fail "$where: a program of root's is not told as a package's: $(cat "$work/err")"
  else
    grep -q -F "installed by a package" "$work/err" &&
      fail "$where: a program of the caller's own is told as a package's: $(cat "$work/err")"
  fi
  grep -q -F "NEWPASS" "$work/err" "$work/out" && fail "$where: the password was shown"
done
echo "passwd's refusal: as expected"

#!/usr/bin/env bash
# Four pmwarden-ctl passwd at once, each given the same old password and
# a new one of its own, round after round: exactly one says "The password
# is changed." and its password is the one that opens; each of the others
# says why it changed nothing (the password changed after it was given,
# or it was wrong by the time it was read), and its password opens nothing.
# Usage: passwd_race_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD [ROUNDS]
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3 set_password=$4 rounds=${5:-10}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
ctl="$work/bin/pmwarden-ctl"
windir=$("$make_demo" "$work/demo")
"$set_password" "$work/bin/pmwarden" R0
opens() { printf '%s\n' "$1" | "$ctl" --windows-dir "$windir" --password-fd 0 diff lock Main >/dev/null 2>&1 || [ $? = 3 ]; }
old=R0
for ((round = 1; round <= rounds; round++)); do
  for i in 1 2 3 4; do
    (rc=0
     printf '%s\nR%s%s\nR%s%s\n' "$old" "$round" "$i" "$round" "$i" |
       "$ctl" --password-fd 0 passwd >"$work/out.$i" 2>&1 || rc=$?
     echo "$rc" >"$work/rc.$i") &
  done
  wait
  winners=()
  for i in 1 2 3 4; do
    rc=$(cat "$work/rc.$i")
    if [ "$rc" = 0 ]; then
      grep -qx "The password is changed." "$work/out.$i" || { cat "$work/out.$i"; fail "round $round: $i exited 0 without saying so"; }
      winners+=("$i")
    elif [ "$rc" = 1 ]; then
      grep -qF "another program changed the password after it was given here" "$work/out.$i" ||
        { cat "$work/out.$i"; fail "round $round: $i failed without saying why"; }
    elif [ "$rc" = 4 ]; then
      grep -qF "Invalid Password." "$work/out.$i" || { cat "$work/out.$i"; fail "round $round: $i exit 4 without a wrong password"; }
    else
      cat "$work/out.$i"; fail "round $round: $i exited $rc"
    fi
  done
  [ "${#winners[@]}" = 1 ] || { cat "$work"/out.*; fail "round $round: ${#winners[@]} of 4 said the password is changed"; }
  for i in 1 2 3 4; do
    if [ "$i" = "${winners[0]}" ]; then
      opens "R$round$i" || fail "round $round: the password said to be changed does not open"
    elif opens "R$round$i"; then
      fail "round $round: a password said not to be stored opens"
    fi
  done
  old="R$round${winners[0]}"
done
echo "ok: $rounds rounds of four passwd at once, one changed each round, each message true"

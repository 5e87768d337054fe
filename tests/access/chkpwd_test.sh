#!/usr/bin/env bash
# pmwarden-chkpwd, the built program, in an installed layout that root
# alone can change: its answers and exit codes, the wait after a wrong
# password, a line too long, and its refusals: a folder that others may
# write, a guard folder others may enter, a copy of it elsewhere, and
# anything but its one option. It never prints the verifier.
# Usage: chkpwd_test.sh PMWARDEN-CHKPWD PMWARDEN SET-PASSWORD   (as root)
set -euo pipefail
chkpwd=$1 pmwarden=$2 set_password=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root, to lay out folders that root alone can change"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
lib="$work/usr/lib/pmwarden"
mkdir -p "$lib" "$work/var/lib/pmwarden"
chmod 0770 "$work/var/lib/pmwarden"
cp "$chkpwd" "$lib/pmwarden-chkpwd"
cp "$pmwarden" "$lib/pmwarden"
"$set_password" "$lib/pmwarden" KEEPER

# ask EXPECTED-OUTPUT EXPECTED-EXIT INPUT [OPTION]: one run, its answer.
ask() {
  local want_out=$1 want_rc=$2 input=$3 rc=0 out
  shift 3
  out=$(printf '%s' "$input" | env -i "$lib/pmwarden-chkpwd" "$@" 2>"$work/err") || rc=$?
  [ "$out" = "$want_out" ] && [ "$rc" = "$want_rc" ] ||
    fail "input '$input' $*: answered '$out' (exit $rc), not '$want_out' (exit $want_rc): $(cat "$work/err")"
  grep -q -F '$argon2id$' <<<"$out$(cat "$work/err")" && fail "it printed the verifier"
  return 0
}
ask verifier 0 "" --state
ask yes 0 $'KEEPER\n'
ask yes 0 "KEEPER"
started=$(date +%s%N)
ask no 1 $'keeper\n'          # byte for byte: the programs send capitals
ask no 1 $'KEEPER \n'
ask no 1 "$(printf 'KEEPER%.0s' {1..11})"   # 66 bytes: longer than any password
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed" -ge 6000 ] || fail "three wrong passwords took $elapsed ms, less than three waits of 2 s"
# A helper killed during its wait, or cut short by a file size limit, has
# not given its answer away for free: the next check waits the wait out.
printf 'WRONG' | env -i "$lib/pmwarden-chkpwd" >/dev/null 2>&1 &
killed=$!
sleep 0.5
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
started=$(date +%s%N)
ask yes 0 "KEEPER"
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed" -ge 1000 ] || fail "the check after a killed one waited $elapsed ms, not what was left of 2 s"
rc=0
(ulimit -f 0 && printf 'WRONG' | env -i "$lib/pmwarden-chkpwd" >"$work/out" 2>"$work/err") || rc=$?
[ "$rc" = 2 ] && [ ! -s "$work/out" ] ||
  fail "with no file size allowed the helper answered '$(cat "$work/out")' (exit $rc): $(cat "$work/err")"
"$set_password" --earlier "$lib/pmwarden" KEEPER
ask in-clear 0 "" --state
ask yes 0 "KEEPER"
"$set_password" "$lib/pmwarden" ""
ask none 0 "" --state
ask yes 0 ""
"$set_password" "$lib/pmwarden" KEEPER
ask "" 2 "KEEPER" --verbose
ask "" 2 "KEEPER" --state extra

# refused WHY: the helper gives no answer and says WHY.
refused() {
  ask "" 2 "KEEPER"
  grep -q -F "$1" "$work/err" || fail "the refusal does not say '$1': $(cat "$work/err")"
}
chmod 0777 "$work/var/lib/pmwarden"
refused "$work/var/lib/pmwarden is not a folder of root's that others may neither read nor write"
chmod 0770 "$work/var/lib/pmwarden"
chmod g+w "$lib"
refused "refusing to check a password beside $lib/: $lib may be written by others than root"
chmod g-w "$lib"
chown 65534 "$work/usr"
refused "$work/usr is not root's"
chown 0 "$work/usr"
# A copy elsewhere (as a hard link would put it) finds no guard folder of
# an installation, and never the one of the program it came from.
mkdir -p "$work/elsewhere"
cp "$lib/pmwarden-chkpwd" "$lib/pmwarden" "$work/elsewhere/"
rc=0
printf 'KEEPER' | env -i "$work/elsewhere/pmwarden-chkpwd" >/dev/null 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && grep -q "is not an installed program's folder" "$work/err" ||
  fail "a copy outside an installation answered (exit $rc): $(cat "$work/err")"
ask yes 0 "KEEPER"
echo "chkpwd: answers yes or no, waits 2 s after a wrong password, refuses folders and guards others may change"

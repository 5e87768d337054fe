#!/usr/bin/env bash
# Several pmwarden-ctl writers at once, each on its own group or key, a
# few hundred commands each: before each command a writer finds its last
# success still in PROGMAN.INI, and at the end every writer's last success
# is there; the protection's two halves agree. Then eight backups at once
# leave eight copies.
# Usage: writers_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO [OPERATIONS]
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3 operations=${4:-200}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
ctl="$work/bin/pmwarden-ctl"
windir=$("$make_demo" "$work/demo")
ini="$windir/PROGMAN.INI"

# writer NAME COMMAND-ON COMMAND-OFF PATTERN-WHEN-ON PATTERN-WHEN-OFF
# (patterns are grep -E on PROGMAN.INI; "RO" and "RW" test its mode).
has() {
  case "$1" in
    RO) [ ! -w "$ini" ] || [ "$(stat -c %a "$ini")" = 444 ] ;;
    RW) [ "$(stat -c %a "$ini")" != 444 ] ;;
    *) grep -qE "$1" "$ini" ;;
  esac
}
check="$(declare -f has); ini='$ini'; has \"\$1\""
writer() {
  local name=$1 on=$2 off=$3 when_on=$4 when_off=$5 last="" i command expect
  for ((i = 0; i < operations; i++)); do
    # Looked at while holding the lock, as a writer would: between its
    # saves, not in the middle of one.
    if [ -n "$last" ] && ! flock "$windir/PMWARDEN.LCK" bash -c "$check" _ "$last"; then
      echo "$name: lost its change before command $i ($last)" >>"$work/lost"
    fi
    if ((i % 2 == 0)); then command=$on expect=$when_on; else command=$off expect=$when_off; fi
    # shellcheck disable=SC2086
    if "$ctl" --windows-dir "$windir" --wait 60 $command >/dev/null 2>>"$work/$name.err"; then
      last=$expect
    else
      echo "$name: command $i failed" >>"$work/failed"
    fi
  done
  echo "$last" >"$work/$name.last"
}
writer games "lock Games" "unlock Games" '^;\[PMWarden\]Group3=' '^Group3=' &
writer accessories "lock Accessories" "unlock Accessories" '^;\[PMWarden\]Group2=' '^Group2=' &
writer norun "restrict NoRun=1" "restrict NoRun=0" '^NoRun=1' '^NoRun=0' &
writer noclose "restrict NoClose=1" "restrict NoClose=0" '^NoClose=1' '^NoClose=0' &
writer protect "protect on" "protect off" RO RW &
wait
[ ! -s "$work/failed" ] || { cat "$work/failed" "$work"/*.err | head -20; fail "commands failed"; }
[ ! -s "$work/lost" ] || { head -20 "$work/lost"; fail "$(wc -l <"$work/lost") changes were lost"; }
for name in games accessories norun noclose protect; do
  has "$(cat "$work/$name.last")" || fail "$name's last change is not in PROGMAN.INI"
done
if "$ctl" --windows-dir "$windir" check | grep -q "PROGMAN.EXE"; then
  "$ctl" --windows-dir "$windir" check >&2
  fail "the two halves of the protection disagree"
fi
echo "ok: 5 writers x $operations commands, no change lost"

# Eight backups at once, within a second: eight copies, all kept.
windir=$("$make_demo" "$work/backups")
for i in 1 2 3 4 5 6 7 8; do "$ctl" --windows-dir "$windir" backup >"$work/backup.$i" & done
wait
kept=$(cat "$work"/backup.* | sort -u | wc -l)
[ "$kept" = 8 ] || { cat "$work"/backup.*; fail "eight backups told $kept names"; }
[ "$(find "$windir/PMWARDEN.BAK" -name 'PROGMAN-*.INI' | wc -l)" = 8 ] ||
  { ls -la "$windir/PMWARDEN.BAK"; fail "eight backups left another number of copies"; }
echo "ok: eight backups at once, eight copies"

#!/usr/bin/env bash
# The record of changes from outside, as the built programs keep it: four
# pmwarden-ctl writers at once lose no line of it; wrong passwords are in
# it, and no password is; it is 0600; a record near its bound drops its
# oldest lines; writers killed with SIGKILL at random moments never leave
# a torn line, and the next writer removes what they left.
# Usage: change_record_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD [COMMANDS] [KILLS]
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3 set_password=$4 commands=${5:-24} kills=${6:-30}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
[ -z "${KEEP:-}" ] || echo "work: $work"
trap 'chmod -R u+w "$work"; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
ctl="$work/bin/pmwarden-ctl"
windir=$("$make_demo" "$work/demo")
record="$windir/PMWARDEN.BAK/CHANGES.LOG"
# Every line of the record is an entry `log` reads (it tells any other).
whole() {
  local err
  err=$("$ctl" --windows-dir "$windir" log 2>&1 >/dev/null) || fail "log failed: $err"
  [ -z "$err" ] || fail "the record holds lines that are no entry: $err"
}

# Four writers, each on its own group or key, an even number of commands
# each: every command writes, and
# each writes one line.
writer() {
  local name=$1 on=$2 off=$3 i command
  for ((i = 0; i < commands; i++)); do
    if ((i % 2 == 0)); then command=$on; else command=$off; fi
    # shellcheck disable=SC2086
    "$ctl" --windows-dir "$windir" --wait 60 $command >/dev/null || echo "$name $i" >>"$work/failed"
  done
}
# Games is locked in the demo: its writer unlocks first.
writer games "unlock Games" "lock Games" &
writer main "lock Main" "unlock Main" &
writer norun "restrict NoRun=1" "restrict NoRun=0" &
writer noclose "restrict NoClose=1" "restrict NoClose=0" &
wait
[ ! -s "$work/failed" ] || fail "commands failed: $(head -5 "$work/failed")"
lines=$(wc -l <"$record")
[ "$lines" = $((4 * commands)) ] || fail "$((4 * commands)) changes left $lines lines"
whole
for what in "lock Games" "unlock Main" "restrict NoRun=1" "restrict NoClose=0"; do
  n=$("$ctl" --windows-dir "$windir" log --json | grep -c "\"command\": \"$what\"")
  [ "$n" = $((commands / 2)) ] || fail "$what is recorded $n times, not $((commands / 2))"
done
[ "$(stat -c %a "$record")" = 600 ] || fail "the record is $(stat -c %a "$record"), not 600"
echo "ok: 4 writers x $commands commands, $lines lines, none lost"

# Wrong passwords, and no password in the record.
"$set_password" "$work/bin/pmwarden" KEEPER
for guess in GUESSONE GUESSTWO; do
  ! "$ctl" --windows-dir "$windir" --password-fd 3 lock Games 3<<<"$guess" 2>/dev/null ||
    fail "a wrong password was taken"
done
"$ctl" --windows-dir "$windir" --password-fd 3 unlock Games 3<<<keeper >/dev/null
refused=$("$ctl" --windows-dir "$windir" log --json | grep -c '"event": "refused-password"')
[ "$refused" = 2 ] || fail "two wrong passwords are recorded $refused times"
! grep -qi -e KEEPER -e GUESSONE -e GUESSTWO "$record" || fail "a password is in the record"
whole
echo "ok: wrong passwords recorded, no password in the record"

# Near the bound: the oldest lines go, the record stays within it.
filler=$(head -1 "$record" | sed 's/"command": "[^"]*"/"command": "filler"/')
count=$(((256 * 1024 - 300) / (${#filler} + 1)))
awk -v line="$filler" -v n="$count" 'BEGIN { for (i = 0; i < n; i++) print line }' >"$record"
"$ctl" --windows-dir "$windir" --password-fd 3 lock Games 3<<<keeper >/dev/null
size=$(stat -c %s "$record")
[ "$size" -le $((256 * 1024)) ] || fail "the record grew to $size bytes"
left=$(grep -c '"command": "filler"' "$record")
[ "$left" -lt "$count" ] || fail "none of the oldest lines went"
[ "$left" -gt $((count - 4)) ] || fail "more of the oldest lines went than the new one needs room for"
tail -1 "$record" | grep -q '"command": "lock Games"' || fail "the newest line is not last"
whole
echo "ok: at its bound the record drops its oldest lines ($size bytes)"

# Killed at random moments while it records: never a torn line.
"$set_password" "$work/bin/pmwarden" ""
for ((i = 0; i < kills; i++)); do
  if ((i % 2 == 0)); then what="lock Main"; else what="unlock Main"; fi
  "$ctl" --windows-dir "$windir" $what >/dev/null 2>&1 &
  pid=$!
  sleep "0.0$(printf '%02d' $((RANDOM % 40)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  whole
done
"$ctl" --windows-dir "$windir" lock Main >/dev/null 2>&1 || "$ctl" --windows-dir "$windir" unlock Main >/dev/null
whole
left=$(find "$windir/PMWARDEN.BAK" -name '.CHANGES.LOG.pmw*' | wc -l)
[ "$left" = 0 ] || fail "$left temporary copies of the record are left after the next writer"
echo "ok: $kills writers killed, the record whole each time"

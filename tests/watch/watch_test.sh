#!/usr/bin/env bash
# pmwarden-ctl watch on real files and the kernel's real notices: each
# kind of drift is healed (the drifted file kept in PMWARDEN.BAK), a
# burst is answered a few times rather than a hundred, a folder taken away
# and put back is watched again, an invalid profile is refused while the
# one before stays in force, a change made with the password stays, and
# groups unlocked for a while are locked again (by a running watch, and by
# one started after their time ran out). Every wait is bounded and fails
# when what it waits for never comes.
# Usage: watch_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3 set_password=$4
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/watch.err" ] && sed 's/^/  watch: /' "$work/watch.err" >&2
  # Whether the watch was still there: a watch gone without a word is
  # another fault than one that runs and is not seen.
  if [ -n "${watcher:-}" ]; then
    if kill -0 "$watcher" 2>/dev/null; then echo "  the watch (pid $watcher) still runs" >&2
    else wait "$watcher" 2>/dev/null; echo "  the watch (pid $watcher) has ended, exit $?" >&2; fi
  fi
  [ -e "${windir:-}/PMWARDEN.BAK/WATCH.LCK" ] && ls -li "$windir/PMWARDEN.BAK/WATCH.LCK" >&2
  exit 1
}
work=$(mktemp -d)
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null && wait "$watcher" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
"$set_password" "$work/bin/pmwarden" SECRET
windir=$("$make_demo" "$work/demo")
ini=$windir/PROGMAN.INI
ctl() { timeout 20 "$work/bin/pmwarden-ctl" --windows-dir "$windir" "$@"; }
printf 'secret\n' >"$work/password"
chmod 600 "$work/password"
cat >"$work/lab.profile" <<'PROFILE'
[PMWarden]
WriteProtect=1
[Locked]
Games
[Restrictions]
NoRun=1
PROFILE

# until SECONDS DESCRIPTION COMMAND...: true once COMMAND is, within the time.
until_true() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "$what: not so within $seconds seconds"
    sleep 0.05
  done
}
# Read-only by its mode: root may write any file, so -w tells nothing.
read_only() { [ $((8#$(stat -c %a "$1") & 0222)) = 0 ]; }
healed() { grep -q '^NoRun=1' "$ini" && read_only "$ini" && grep -q '^;\[PMWarden\]Group3=' "$ini"; }
heals() { grep -c 'watch: \(healed\|locked again\)' "$work/watch.err" || true; }
more_heals_than() { [ "$(heals)" -gt "$1" ]; }
start_watch() {
  : >"$work/watch.err"
  "$work/bin/pmwarden-ctl" --windows-dir "$windir" --password-file "$work/password" \
    watch "$work/lab.profile" >"$work/watch.out" 2>>"$work/watch.err" &
  watcher=$!
  until_true 10 "the watch starts" grep -q 'keeping' "$work/watch.out"
}
stop_watch() {
  kill -TERM "$watcher"
  local rc=0
  wait "$watcher" || rc=$?
  watcher=
  [ "$rc" = 0 ] || fail "SIGTERM ended the watch with exit $rc, not 0"
  grep -q 'ended by SIGTERM' "$work/watch.out" || fail "the watch did not say it ended"
}
writable() { chmod u+w "$ini"; }

# The password: never on the command line; a wrong one ends it at once.
printf 'wrong\n' >"$work/wrong"
chmod 600 "$work/wrong"
rc=0
ctl --password-file "$work/wrong" watch "$work/lab.profile" >"$work/out" 2>&1 || rc=$?
[ "$rc" = 4 ] || { cat "$work/out"; fail "a wrong password: exit $rc, not 4"; }
chmod 644 "$work/wrong"
rc=0
ctl --password-file "$work/wrong" watch "$work/lab.profile" >"$work/out" 2>&1 || rc=$?
[ "$rc" = 1 ] && grep -q 'others than its owner may read' "$work/out" ||
  { cat "$work/out"; fail "a password file others may read: exit $rc"; }
rc=0
ctl watch - <"$work/lab.profile" >"$work/out" 2>&1 || rc=$?
[ "$rc" = 2 ] || fail "watch of standard input: exit $rc, not 2"
# systemd's credential, when neither option names a password.
install -d -m 700 "$work/creds"
cp "$work/password" "$work/creds/password"
CREDENTIALS_DIRECTORY=$work/creds ctl backup >"$work/out" 2>&1 </dev/null ||
  { cat "$work/out"; fail "the credential's password was not taken"; }
rc=0
CREDENTIALS_DIRECTORY=$work/nowhere ctl backup >"$work/out" 2>&1 </dev/null || rc=$?
[ "$rc" = 4 ] || { cat "$work/out"; fail "no credential and no terminal: exit $rc, not 4"; }
chown nobody "$work/wrong"
chmod 600 "$work/wrong"
rc=0
ctl --password-file "$work/wrong" watch "$work/lab.profile" >"$work/out" 2>&1 || rc=$?
[ "$rc" = 1 ] && grep -q 'it belongs to another user' "$work/out" ||
  { cat "$work/out"; fail "a password file of another user: exit $rc"; }
echo "ok: the password is checked at the start, from a file only its owner reads"

# At its start the installation is brought to the profile.
start_watch
until_true 5 "the state at the start" healed
echo "ok: the state is the profile's at the start"

# Two watches on one installation: the second refuses.
rc=0
ctl --password-file "$work/password" watch "$work/lab.profile" >"$work/out" 2>&1 || rc=$?
[ "$rc" = 1 ] && grep -q 'another pmwarden-ctl watch runs' "$work/out" ||
  { cat "$work/out"; fail "a second watch: exit $rc"; }
ctl status | grep -q '^Watch: pmwarden-ctl watch runs' || fail "status does not say a watch runs"
echo "ok: a second watch refuses, and status tells that one runs"

# Each kind of drift healed, the drifted file kept.
drifts=(
  "an edit by hand|writable; sed -i 's/^NoRun=1/NoRun=0/' \"\$ini\""
  "a replace by rename|sed 's/^NoRun=1/NoRun=0/' \"\$ini\" >\"\$windir/new.tmp\"; mv -f \"\$windir/new.tmp\" \"\$ini\""
  "a change of protection|chmod u+w \"\$ini\""
  "a group unlocked by hand|writable; sed -i 's/^;\[PMWarden\]Group3=/Group3=/' \"\$ini\""
)
for d in "${drifts[@]}"; do
  IFS='|' read -r name change <<<"$d"
  before=$(heals)
  eval "$change"
  drifted=$(cat "$ini")
  until_true 5 "$name healed" healed
  until_true 5 "$name recorded" more_heals_than "$before"
  found=0
  for copy in "$windir"/PMWARDEN.BAK/PROGMAN-*.INI; do
    [ "$(cat "$copy")" = "$drifted" ] && found=1
  done
  [ $found = 1 ] || fail "$name: the drifted file is not kept in PMWARDEN.BAK"
  echo "ok: $name healed, the drifted file kept"
done

# Its own writes wake it once more, and it finds nothing to do.
sleep 1
settled=$(heals)
sleep 1
[ "$(heals)" = "$settled" ] || fail "the watch goes on healing its own writes"

# A burst of 100 writes: healed, a few times at most.
before=$(heals)
writable
for i in $(seq 100); do printf '; burst %d\r\n' "$i" >>"$ini"; sed -i 's/^NoRun=1/NoRun=0/' "$ini"; done
until_true 5 "the burst healed" healed
sleep 1
n=$(($(heals) - before))
[ "$n" -ge 1 ] && [ "$n" -le 10 ] || fail "100 writes were healed $n times, not 1 to 10"
echo "ok: a burst of 100 writes healed ($n times)"

# Another writer that holds the installation's lock and never lets go
# (the folder's owner may): told once, not every two seconds, and healed
# once it lets go.
writable
flock "$windir/PMWARDEN.LCK" sleep 7 &
holder=$!
sleep 0.3
sed -i 's/^NoRun=1/NoRun=0/' "$ini"
sleep 6
told=$(grep -c 'another program' "$work/watch.err" || true)
[ "$told" = 1 ] || fail "a lock held for 6 seconds was told $told times, not once"
wait "$holder"
until_true 5 "healed once the lock was let go" healed
grep -q "the installation's lock is had again" "$work/watch.err" || fail "the lock had again is not told"
echo "ok: a lock held for long told once, and healed once let go"

# The folder taken away and put back, drifted: watched again and healed.
mv "$windir" "$windir.away"
sleep 0.3
chmod u+w "$windir.away/PROGMAN.INI"
sed -i 's/^NoRun=1/NoRun=0/' "$windir.away/PROGMAN.INI"
mv "$windir.away" "$windir"
until_true 5 "the folder put back healed" healed
# ... and removed outright, then made again from a copy.
cp -a "$windir" "$work/copy"
# The watch may write into PMWARDEN.BAK while rm empties it.
removed() { rm -rf "$windir" 2>/dev/null; }
until_true 5 "the folder removed" removed
sleep 0.3
chmod u+w "$work/copy/PROGMAN.INI"
sed -i 's/^NoRun=1/NoRun=0/' "$work/copy/PROGMAN.INI"
cp -a "$work/copy" "$windir"
until_true 5 "the folder made again healed" healed
ctl status | grep -q '^Watch: pmwarden-ctl watch runs' || fail "after the folder was made again status finds no watch"
echo "ok: a folder taken away and put back, or removed and made again, is watched again"

# PMWARDEN.BAK moved aside again and again, or made a link to the folder
# itself: the watch keeps one watch of it, not one for each folder moved
# aside (the kernel keeps those until they are taken off, and whoever may
# write the folder could use up root's), and still heals.
kernel_watches() { cat /proc/"$watcher"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true; }
backups=$windir/PMWARDEN.BAK
mv "$backups" "$work/backups.kept"
sleep 0.2
start_count=$(kernel_watches)
for i in $(seq 40); do
  mkdir "$backups"
  sleep 0.02
  mv "$backups" "$work/aside.$i"
done
ln -s . "$backups"
sleep 0.5
count=$(kernel_watches)
[ "$count" -le "$start_count" ] ||
  fail "40 folders PMWARDEN.BAK moved aside left $count kernel watches, $start_count before"
writable
before=$(heals)
sed -i 's/^NoRun=1/NoRun=0/' "$ini"
until_true 5 "drift healed with PMWARDEN.BAK a link to the folder" grep -q '^NoRun=1' "$ini"
# The heal told is the heal done: one still at work when the link goes
# makes a PMWARDEN.BAK of its own, and the one put back would land in it.
until_true 5 "the heal told" more_heals_than "$before"
rm "$backups"
rm -rf "$work"/aside.* "$windir"/PROGMAN-*.INI
mv -T "$work/backups.kept" "$backups" || fail "PMWARDEN.BAK was made again before the one kept was put back"
until_true 5 "drift healed with PMWARDEN.BAK put back" healed
ctl status | grep -q '^Watch: pmwarden-ctl watch runs' || fail "with PMWARDEN.BAK put back status finds no watch"
echo "ok: PMWARDEN.BAK moved aside 40 times costs no kernel watch; linked to the folder it still heals"

# An invalid profile: refused, recorded, the one before stays in force.
cp "$work/lab.profile" "$work/lab.good"
printf '[Restrictions]\nNoRun=7\n' >"$work/lab.profile"
until_true 5 "the invalid profile refused" grep -q 'profile refused: .*NoRun=7' "$work/watch.err"
# In the record too, as the watch's, beside the heals it made.
until_true 5 "the refusal recorded" sh -c "'$work/bin/pmwarden-ctl' --windows-dir '$windir' log --json |
  grep '\"event\": *\"refused\"' | grep '\"program\": *\"watch\"' | grep -q 'NoRun=7'"
# Whole, before it is searched: grep -q would end the pipe early.
"$work/bin/pmwarden-ctl" --windows-dir "$windir" log --json >"$work/log.json"
grep '"event": *"change"' "$work/log.json" | grep '"program": *"watch"' >/dev/null ||
  fail "the watch's heals are not recorded as the watch's"
writable
sed -i 's/^NoRun=1/NoRun=0/' "$ini"
until_true 5 "drift healed by the profile before" healed
{ cat "$work/lab.good"; echo "; put right"; } >"$work/lab.profile"
until_true 5 "the profile put right taken" grep -q 'profile reloaded' "$work/watch.err"
echo "ok: an invalid profile is refused, the one before stays in force"

# A kept state written by anyone else (Windows' File Manager may write the
# folder) is refused: the profile stays in force.
now=$(date +%s)
printf '[Wanted]\nSet=%s\nLocked=\nNoRun=0\nWriteProtect=0\n[Unlocked]\nSeal=%064d\n' "$now" 0 \
  >"$windir/PMWARDEN.BAK/WANTED.TXT"
writable
sed -i 's/^NoRun=1/NoRun=0/' "$ini"
until_true 5 "drift healed by the profile despite a forged kept state" healed
grep -q 'the state kept for changes made with the password is refused: .*not sealed with the password in force' \
  "$work/watch.err" || fail "the forged kept state is not recorded as refused"
rm "$windir/PMWARDEN.BAK/WANTED.TXT"
echo "ok: a kept state not sealed with the password is refused"

# A change made with the password is kept, not undone.
ctl --password-file "$work/password" restrict NoRun=0 >"$work/out" 2>&1 || { cat "$work/out"; fail "restrict"; }
sleep 1.5
grep -q '^NoRun=0' "$ini" || fail "the watch undid a change made with the password"
# So is a restore made with the password: the copy put back stays.
ctl --password-file "$work/password" restrict NoRun=1 >"$work/out" 2>&1 || { cat "$work/out"; fail "restrict"; }
ctl --password-file "$work/password" restore >"$work/out" 2>&1 || { cat "$work/out"; fail "restore"; }
grep -q '^NoRun=0' "$ini" || fail "restore did not put back NoRun=0"
sleep 1.5
grep -q '^NoRun=0' "$ini" || fail "the watch undid a restore made with the password"
# ... and applying the profile again puts the profile back in force.
ctl --password-file "$work/password" apply "$work/lab.profile" >"$work/out" 2>&1 || { cat "$work/out"; fail "apply"; }
writable
sed -i 's/^NoRun=1/NoRun=0/' "$ini"
until_true 5 "the profile in force again after apply" healed
echo "ok: a change with the password stays until the profile is applied again"

# unlock --for: shown now, locked again by the watch when the time is up.
# Long enough for the two status calls below on a loaded machine: at 2 s
# the watch had relocked before the second one.
ctl --password-file "$work/password" unlock --for 6s Games >"$work/out" 2>&1 || { cat "$work/out"; fail "unlock --for"; }
grep -q '^Group3=' "$ini" || fail "unlock --for did not unlock"
ctl status | grep -q 'Games  (Group3=.*) *[0-9]* seconds\? left' || { ctl status; fail "status shows no time left"; }
ctl status --json | grep -q '"temporaryUnlocks": \[{"title": "Games", "entry": "Group3=C:\\\\WINDOWS\\\\GAMES.GRP", "until": [0-9]*, "secondsLeft": [0-6]}\], "watchRunning": true' ||
  { ctl status --json; fail "status --json shows no temporary unlock"; }
sleep 0.5
grep -q '^Group3=' "$ini" || fail "the watch locked Games before its time"
until_true 10 "Games locked again at its time" healed
grep -q 'locked again' "$work/watch.err" || fail "the lock at the deadline is not recorded"
echo "ok: unlock --for 6s locked again by the watch"
stop_watch
echo "ok: SIGTERM ends the watch with 0"

# The time runs out while no watch runs: status says so, and the next
# watch locks the group at its start.
ctl --password-file "$work/password" unlock --for 1s Games >"$work/out" 2>&1 || { cat "$work/out"; fail "unlock --for"; }
grep -q 'no pmwarden-ctl watch runs' "$work/out" || { cat "$work/out"; fail "unlock --for without a watch says nothing of it"; }
sleep 2
ctl status >"$work/out"
grep -q 'its time ran out' "$work/out" && grep -q 'No pmwarden-ctl watch runs' "$work/out" ||
  { cat "$work/out"; fail "status does not say the time ran out with no watch to lock it"; }
grep -q '^Group3=' "$ini" || fail "Games was locked with no watch running"
chmod 664 "$work/lab.profile"  # and a profile its group may write is told of
start_watch
until_true 5 "Games locked at the start" healed
grep -q "others than its owner may write $work/lab.profile" "$work/watch.err" ||
  fail "a profile others may write is not told of"
stop_watch
chmod 600 "$work/lab.profile"
echo "ok: a time that ran out while no watch ran is locked at the start"

# A sealed state put back while no watch ran: refused at the next start
# too, where the newest one taken is kept in the unit's state folder.
mkdir -p "$work/state"
export STATE_DIRECTORY="$work/state"
start_watch
ctl --password-file "$work/password" unlock Games >"$work/out" 2>&1 || { cat "$work/out"; fail "unlock"; }
cp "$windir/PMWARDEN.BAK/WANTED.TXT" "$work/wanted.old"
sleep 1.1  # the kept state is dated in seconds
ctl --password-file "$work/password" lock Games >"$work/out" 2>&1 || { cat "$work/out"; fail "lock"; }
set_at=$(sed -n 's/^Set=//p' "$windir/PMWARDEN.BAK/WANTED.TXT")
[ "$set_at" -gt "$(sed -n 's/^Set=//p' "$work/wanted.old")" ] || fail "the second kept state is not the newer"
until_true 5 "the newest kept state noted" grep -qx "$set_at" "$work/state/newest-kept"
stop_watch
cp "$work/wanted.old" "$windir/PMWARDEN.BAK/WANTED.TXT"
start_watch
until_true 5 "the old state put back refused at the start" grep -q 'is older than the one taken before' "$work/watch.err"
sleep 0.5
healed || fail "a watch started again kept a sealed state put back while none ran"
stop_watch
unset STATE_DIRECTORY
echo "ok: a sealed state put back while no watch ran is refused at the next start"
echo "watch: drift healed, bursts once, changes with the password kept, unlocks for a while ended"

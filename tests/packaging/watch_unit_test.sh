#!/usr/bin/env bash
# The systemd unit pmwarden-watch@.service: systemd-analyze verify takes
# an instance of it without a word, its password comes as a credential
# passed by file, and the watch does its work as root with no capability
# beyond those the unit keeps, on a folder an ordinary account owns; in
# its sandbox, a folder made again ends the watch, to be started again.
# Usage: watch_unit_test.sh UNIT PMWARDEN PMWARDEN-CTL MAKE-DEMO
set -euo pipefail
unit=$1 pmwarden=$2 ctl_built=$3 make_demo=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
# until_true SECONDS WHAT COMMAND...: fails, with the watch's words, when
# COMMAND is not true within SECONDS.
until_true() {
  local end=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $end ] || { cat "$work/out" "$work/err"; fail "$what"; }
    sleep 0.05
  done
}
work=$(mktemp -d)
watcher=
trap '[ -z "$watcher" ] || kill "$watcher" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"

# verify checks that ExecStart's program exists: the built one stands in.
install -d "$work/units"
sed "s|/usr/bin/pmwarden-ctl|$ctl_built|" "$unit" >"$work/units/pmwarden-watch@srv-win31.service"
systemd-analyze verify --man=no "$work/units/pmwarden-watch@srv-win31.service" >"$work/verify" 2>&1 ||
  { cat "$work/verify"; fail "systemd-analyze verify refused the unit"; }
[ ! -s "$work/verify" ] || { cat "$work/verify"; fail "systemd-analyze verify had something to say"; }
echo "ok: systemd-analyze verify takes an instance without a word"

for line in \
  'LoadCredential=password:/etc/pmwarden/%i.password' \
  'ExecStart=/usr/bin/pmwarden-ctl --windows-dir %f --password-file %d/password watch /etc/pmwarden/%i.profile' \
  'ProtectSystem=strict' 'ReadWritePaths=%f' 'NoNewPrivileges=yes' 'ProtectHome=read-only' \
  'RestrictAddressFamilies=AF_UNIX' 'RestartPreventExitStatus=2 4'; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done
grep -q '^Environment' "$unit" && fail "the unit passes something in the environment"
echo "ok: the password is a credential passed by file, the host read-only but the installation"

# The capabilities the unit keeps are enough to work on a user's folder.
caps=$(sed -n 's/^CapabilityBoundingSet=//p' "$unit" | tr 'A-Z' 'a-z' | sed 's/cap_/+/g; s/ /,/g')
[ -n "$caps" ] || fail "the unit keeps no CapabilityBoundingSet"
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
windir=$("$make_demo" "$work/demo")
chown -R nobody: "$work/demo"
printf '[Locked]\nGames\n[Restrictions]\nNoRun=1\n' >"$work/lab.profile"
: >"$work/password"
chmod 600 "$work/password"
setpriv --bounding-set "-all,$caps" --inh-caps -all --no-new-privs \
  "$work/bin/pmwarden-ctl" --windows-dir "$windir" --password-file "$work/password" \
  watch "$work/lab.profile" >"$work/out" 2>"$work/err" &
watcher=$!
until_true 10 "no heal within 10 seconds with the unit's capabilities" grep -q '^NoRun=1' "$windir/PROGMAN.INI"
[ "$(stat -c %U "$windir/PROGMAN.INI")" = nobody ] || fail "PROGMAN.INI no longer belongs to the folder's owner"
[ "$(stat -c %U "$windir/PMWARDEN.BAK")" = nobody ] || fail "PMWARDEN.BAK was made as root, not as the owner"
kill -TERM "$watcher"
rc=0
wait "$watcher" || rc=$?
watcher=
[ "$rc" = 0 ] || fail "SIGTERM ended the watch with exit $rc"
echo "ok: root with the unit's capabilities alone heals a user's folder as its owner"

# The sandbox as systemd makes it (ProtectSystem=strict, ReadWritePaths=%f):
# the folder a bind mount of its own, writable, in a host read-only. A
# folder removed and made again is not that mount: read-only to the watch,
# which cannot heal it. The watch says so and ends (exit 1, which
# Restart=on-failure starts again), instead of running on without a heal.
demo=$(dirname "$windir")
cat >"$work/sandboxed.sh" <<SANDBOX
set -e
mount --bind "$demo" "$demo"
mount -o remount,bind,ro "$demo"
mount --bind "$windir" "$windir"
mount -o remount,bind,rw "$windir"
exec "$work/bin/pmwarden-ctl" --windows-dir "$windir" --password-file "$work/password" watch "$work/lab.profile"
SANDBOX
unshare -m --propagation slave bash "$work/sandboxed.sh" >"$work/out" 2>"$work/err" &
watcher=$!
until_true 10 "the sandboxed watch did not start" grep -q 'keeping' "$work/out"
cp -a "$windir" "$work/copy"
rm -rf "$windir"
sleep 0.3
cp -a "$work/copy" "$windir"
watch_ended() { ! kill -0 "$watcher" 2>/dev/null; }
until_true 10 "the watch runs on, unable to write the folder made again" watch_ended
rc=0
wait "$watcher" || rc=$?
watcher=
[ "$rc" = 1 ] || { cat "$work/err"; fail "the watch ended with exit $rc, not 1"; }
grep -q 'is read-only to this watch' "$work/err" || { cat "$work/err"; fail "the watch did not say why it ended"; }
echo "ok: in the unit's sandbox, a folder made again ends the watch, to be started again"

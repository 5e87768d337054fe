#!/usr/bin/env bash
# Root runs pmwarden-ctl on a Windows directory that an ordinary user
# owns, and the user has planted links to root-only files and folders:
# nothing outside the user's rights is read or written, each command
# works as that user or is refused, and a folder that others may write
# is refused with its reason. Needs root and useradd: without them it
# fails, it never passes untried.
# Usage: root_on_user_folder.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tests/security/test_account.sh
. "$(dirname "$0")/test_account.sh"

user="pmwt$$"
work=$(mktemp -d)
cleanup() {
  userdel "$user" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
make_test_account "$user"
chmod 755 "$work"

# Root's own: a program folder, a secret, a script and a folder no user may enter.
install -d -m 755 "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
ctl="$work/bin/pmwarden-ctl"
install -d -m 700 "$work/rootonly"
printf 'SECRET-TEXT=42\n' >"$work/rootonly/secret.conf"
chmod 600 "$work/rootonly/secret.conf"
printf '#!/bin/sh\necho original\n' >"$work/rootonly/script.sh"
chmod 700 "$work/rootonly/script.sh"
printf 'MZ-root-only-program-SECRET-TEXT' >"$work/rootonly/PROGMAN.EXE"
fingerprint() { (cd "$work/rootonly" && find . -printf "%p %m %u %s %T@\n" | sort && sha256sum ./*); }
untouched=$(fingerprint)

# A fresh demo installation owned by the user; prints its Windows directory.
fresh() {
  rm -rf "$work/home"
  install -d -m 755 "$work/home"
  local windir
  windir=$("$make_demo" "$work/home/lab")
  chown -R "$user:" "$work/home"
  echo "$windir"
}
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- "$@"; }
# Runs the companion as root; its exit code in $rc, its output in $work/out.
run() {
  rc=0
  "$ctl" --windows-dir "$windir" "$@" >"$work/out" 2>&1 </dev/null || rc=$?
}
check_root_files() {
  [ "$(fingerprint)" = "$untouched" ] || { diff <(echo "$untouched") <(fingerprint) >&2; cat "$work/out" >&2; fail "$1: a root-only file or folder changed"; }
  if grep -rqs SECRET-TEXT "$windir"; then fail "$1: root-only text reached the user's folder"; fi
  local foreign
  foreign=$(find "$windir" ! -user "$user" -print)
  [ -z "$foreign" ] || fail "$1: files the user does not own: $foreign"
}

# Each trick: what the user plants, then what root runs.
cases=(
  "PROGMAN.INI is a link to a root-only file|ln -sf $work/rootonly/secret.conf PROGMAN.INI|restrict NoRun=1"
  "PROGMAN.INI links to root's script, with a backup of the user's choosing|ln -sf $work/rootonly/script.sh PROGMAN.INI && mkdir -p PMWARDEN.BAK && printf '#!/bin/sh\necho evil\n' >PMWARDEN.BAK/PROGMAN-20200101-000000.INI|restore"
  "PMWARDEN.BAK is a link to a root-only folder|ln -s $work/rootonly PMWARDEN.BAK|lock Games"
  "PMWARDEN.BAK is a link to a root-only folder, for backup|ln -s $work/rootonly PMWARDEN.BAK|backup"
  "a backup is a link to a root-only file|mkdir PMWARDEN.BAK && ln -s $work/rootonly/secret.conf PMWARDEN.BAK/PROGMAN-20200101-000000.INI|restore PROGMAN-20200101-000000.INI"
  "PROGMAN.EXE is a link to a root-only program|ln -sf $work/rootonly/PROGMAN.EXE PROGMAN.EXE|protect on"
  "a group file is a link to a root-only file|ln -sf $work/rootonly/secret.conf MAIN.GRP|status"
  "PMWARDEN.LCK is a link to a root-only file|ln -s $work/rootonly/new.lck PMWARDEN.LCK|lock Games"
  "the record of changes is a link to a root-only file|mkdir PMWARDEN.BAK && ln -s $work/rootonly/secret.conf PMWARDEN.BAK/CHANGES.LOG|unlock Games"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name plant command <<<"$c"
  windir=$(fresh)
  (cd "$windir" && as_user sh -c "$plant") || fail "$name: could not plant the trick"
  # shellcheck disable=SC2086
  run $command
  check_root_files "$name"
  echo "ok: $name (exit $rc)"
done

# Root's own current folder and descriptors, reached through /proc links
# the user plants: root-only text never reaches the user's folder.
install -d -m 700 "$work/rootcwd"
printf 'SECRET-TEXT in root cwd\n' >"$work/rootcwd/notes.txt"
chmod 644 "$work/rootcwd/notes.txt"
for link in /proc/self/cwd/notes.txt /proc/self/fd/1 /proc/self/fd/3; do
  windir=$(fresh)
  (cd "$windir" && as_user ln -sf "$link" PROGMAN.INI)
  rc=0
  (cd "$work/rootcwd" && "$ctl" --windows-dir "$windir" backup 3<"$work/rootcwd/notes.txt" \
    >>"$work/rootcwd/notes.txt" 2>"$work/out") || rc=$?
  check_root_files "PROGMAN.INI is a link to $link"
  echo "ok: PROGMAN.INI is a link to $link (exit $rc)"
done

# A relative Windows directory from a current folder that the user has
# deleted: ".." cannot be checked, so it is refused.
windir=$(fresh)
as_user mkdir "$windir/sub"
(cd "$windir/sub" && as_user rmdir "$windir/sub" && (cd "$windir" && as_user ln -s "$work/rootonly" PMWARDEN.BAK) &&
  "$ctl" --windows-dir .. backup >"$work/out" 2>&1) && fail "a relative path from a deleted folder was worked on"
grep -q "the current folder cannot be named" "$work/out" || { cat "$work/out"; fail "the refusal does not say why"; }
check_root_files "a relative path from a deleted folder"
echo "ok: a relative path from a deleted folder is refused"

# The ordinary case works, as the user: every file made is the user's,
# and a copy is no more readable than the file it keeps.
windir=$(fresh)
chmod 600 "$windir/PROGMAN.INI"
run lock Games
[ "$rc" -eq 0 ] || { cat "$work/out"; fail "lock as root on the user's folder failed"; }
grep -q ';\[PMWarden\]Group3=' "$windir/PROGMAN.INI" || fail "the lock was not written"
check_root_files "lock"
for f in "$windir"/PMWARDEN.BAK/PROGMAN-*.INI; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f is $(stat -c %a "$f"), PROGMAN.INI 600"
done
run protect on
[ "$rc" -eq 0 ] && [ "$(stat -c %a "$windir/PROGMAN.INI")" = 400 ] || { cat "$work/out"; fail "protect on"; }
check_root_files "protect on"
# The record of both is the user's and 0600, and says root did them.
[ "$(stat -c %a "$windir/PMWARDEN.BAK/CHANGES.LOG")" = 600 ] || fail "the record is not 600"
[ "$(grep -c '"uid": 0, "user": "root"' "$windir/PMWARDEN.BAK/CHANGES.LOG")" = 2 ] ||
  { cat "$windir/PMWARDEN.BAK/CHANGES.LOG"; fail "the record does not say root made both changes"; }
echo "ok: lock and protect work as the user"

# A folder that others may write is refused, whatever the command, until
# a user to work as is named.
windir=$(fresh)
chmod 777 "$windir"
before=$(sha256sum "$windir/PROGMAN.INI")
for command in status "lock Games"; do
  # shellcheck disable=SC2086
  run $command
  [ "$rc" -eq 1 ] || fail "a world-writable folder was not refused for $command"
  grep -q "refusing to work as root on $windir: it may be written by others than its owner (mode 0777)" "$work/out" ||
    { cat "$work/out"; fail "the refusal does not say why"; }
  grep -q "chmod go-w $windir" "$work/out" || fail "the refusal does not say how to mend it"
done
[ "$before" = "$(sha256sum "$windir/PROGMAN.INI")" ] || fail "a refused command wrote"
[ ! -e "$windir/PMWARDEN.LCK" ] || fail "a refused command made the lock file"
run --user "$user" lock Games
[ "$rc" -eq 0 ] || { cat "$work/out"; fail "--user did not let the work go on"; }
check_root_files "--user"
echo "ok: a world-writable folder is refused, and --user names who to work as"
# Programs started for the user while root works on the user's folder:
# the installer's uninstall program (pmwarden -uninstall) and the restart
# command (Restart Windows in the windows), each a stand-in that records
# its ids, groups, environment and open descriptors in the user's folder.
# Root's caller has secrets in its environment and a root-only file open
# on descriptor 7: the programs get the user's ids alone, for good, a
# clean environment (the user's HOME, USER, LOGNAME, SHELL, a safe PATH,
# the display) and descriptors 0 to 2 only.
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing: the windows cannot be driven"
done
cat >"$work/bin/record-started" <<'SCRIPT'
#!/bin/sh
# Records how it was started under the prefix $1. ls lists its own
# descriptors: this shell's (which keeps none of its own open across an
# exec) and the folder it reads.
ls -l /proc/self/fd >"$1.fds"
# Where 1 and 2 lead and how they are open, before a redirection here
# changes them.
outputs=$(for fd in 1 2; do
  echo "$fd $(readlink /proc/$$/fd/$fd) $(awk '/^flags/ {print $2}' /proc/$$/fdinfo/$fd)"
done)
echo "$outputs" >"$1.outputs"
echo "$(cut -d' ' -f6 /proc/$$/stat) $$" >"$1.session"  # its session, its own id
grep -E '^(Uid|Gid|Groups):' /proc/$$/status >"$1.ids"
env >"$1.env"
: >"$1.done"
SCRIPT
chmod 755 "$work/bin/record-started"
export SECRET_CI_TOKEN=ci-token-SECRET-TEXT AWS_SECRET_ACCESS_KEY=aws-key-SECRET-TEXT
export PATH="/root/bin-SECRET-TEXT:$PATH"
started_checks() {  # PREFIX WHAT XAUTHORITY-EXPECTED
  local prefix=$1 what=$2 cookie=$3 uid gid home
  for _ in $(seq 100); do [ -e "$prefix.done" ] && break; sleep 0.1; done
  [ -e "$prefix.done" ] || { cat "$work/stderr" >&2; fail "$what: the stand-in never ran"; }
  uid=$(id -u "$user") gid=$(id -g "$user") home=$(getent passwd "$user" | cut -d: -f6)
  printf 'Uid: %s %s %s %s\nGid: %s %s %s %s\nGroups: %s\n' "$uid" "$uid" "$uid" "$uid" \
    "$gid" "$gid" "$gid" "$gid" "$(id -G "$user")" >"$work/ids.want"
  awk '{$1 = $1; print}' "$prefix.ids" | diff "$work/ids.want" - >&2 ||
    fail "$what: not the user's real, effective, saved ids and groups alone"
  [ "$(awk '$(NF - 1) == "->" && $NF !~ /^\/proc\/[0-9]+\/fd$/ {print $(NF - 2)}' "$prefix.fds" |
    sort -n | tr '\n' ' ')" = "0 1 2 " ] ||
    { cat "$prefix.fds" >&2; fail "$what: descriptors open besides 0 to 2"; }
  local fd target flags session
  read -r session fd <"$prefix.session"
  [ "$session" = "$fd" ] || fail "$what: not in a session of its own (session $session, process $fd)"
  while read -r fd target flags; do
    [ "$target" = /dev/null ] || [ $((8#$flags & 3)) = 1 ] ||
      fail "$what: descriptor $fd ($target) is open for reading"
    [ "$target" != "$work/rootlogs/out" ] || fail "$what: descriptor $fd is root's own file"
  done <"$prefix.outputs"
  if grep -q SECRET-TEXT "$prefix.env"; then
    fail "$what: root's secrets reached the user's program: $(grep SECRET-TEXT "$prefix.env")"
  fi
  grep -v -e '^PWD=' -e '^SHLVL=' -e '^_=' -e '^DISPLAY=' -e '^WINDIR=' -e '^XAUTHORITY=' \
    -e '^LANG=' -e '^LC_' -e '^TERM=' "$prefix.env" | sort >"$work/env.got"
  printf '%s\n' "HOME=$home" "LOGNAME=$user" "PATH=/usr/local/bin:/usr/bin:/bin" \
    "SHELL=/usr/sbin/nologin" "USER=$user" | diff - "$work/env.got" >&2 ||
    fail "$what: the environment is not the user's clean one"
  grep -qx "DISPLAY=$DISPLAY" "$prefix.env" || fail "$what: DISPLAY was not passed on"
  grep -qx "WINDIR=$windir" "$prefix.env" || fail "$what: WINDIR was not passed on"
  if [ -n "$cookie" ]; then
    grep -qx "XAUTHORITY=$cookie" "$prefix.env" || fail "$what: the user's readable cookie was not passed on"
  elif grep -q '^XAUTHORITY=' "$prefix.env"; then
    fail "$what: root's unreadable cookie was passed on: $(grep '^XAUTHORITY=' "$prefix.env")"
  fi
  echo "ok: $what runs as the user alone, with a clean environment and descriptors 0 to 2"
}
# What runs under the X server, in a file: xvfb-run's shell passes no
# exported functions on.
cat >"$work/x-drive.sh" <<'SCRIPT'
# Under the X server: the id of the visible window titled $1 (not $2)
# once it has the keyboard focus.
x_window() {
  local id="" attempt
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "${2:-none}" | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window \"$1\"" >&2; return 1; }
  for attempt in $(seq 160); do
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$id" ] && { sleep 0.2; echo "$id"; return 0; }
    [ "$attempt" = 40 ] && xdotool windowfocus "$id" 2>/dev/null
    sleep 0.05
  done
  echo "the window \"$1\" never took the focus" >&2
  return 1
}
x_key() { xdotool key --clearmodifiers "$@"; sleep 0.1; }
# Runs pmwarden as root with descriptor 7 open on a root-only file and
# its standard output a root-only file open for reading and writing, and
# drives it by the steps given; its exit code in $work/rc.
x_run() {  # STEPS-FUNCTION ARGUMENT...
  local steps=$1 running rc=0
  shift
  # On the X server, whatever platform the test run chose for Qt.
  env -u QT_QPA_PLATFORM "$pmwarden_copy" "$@" 7<"$work/rootonly/secret.conf" \
    1<>"$work/rootlogs/out" 2>"$work/stderr" &
  running=$!
  "$steps" || { kill "$running" 2>/dev/null; return 1; }
  for _ in $(seq 150); do kill -0 "$running" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$running" 2>/dev/null && { kill "$running"; echo "pmwarden did not end" >&2; return 1; }
  wait "$running" || rc=$?
  echo "$rc" >"$work/rc"
}
uninstall_steps() {
  local confirm
  x_window "Password " >/dev/null && x_key Return &&   # no password is set
    confirm=$(x_window Confirm) && x_key Return &&     # Yes: uninstall
    x_window Confirm "$confirm" >/dev/null && x_key Escape  # No: no backup to restore
}
restart_steps() {
  local editor
  x_window PMWarden >/dev/null && x_key Return &&
    editor=$(x_window "PMWarden Program Manager Security") &&
    xdotool mousemove --window "$editor" 42 383 click 1 &&   # OK
    x_window "Start PMWarden locks " >/dev/null && x_key Return  # Restart Windows
}
SCRIPT
export work user pmwarden_copy="$work/bin/pmwarden"
install -d -m 700 "$work/rootlogs"
: >"$work/rootlogs/out"

windir=$(fresh)
# The scripts in single quotes here and below are expanded where they
# run: in the stand-in, under xvfb-run.
# shellcheck disable=SC2016
printf '#!/bin/sh\nexec %s "$(dirname "$0")/uninstalled"\n' "$work/bin/record-started" >"$windir/UNWISE.EXE"
chown "$user:" "$windir/UNWISE.EXE"
chmod 755 "$windir/UNWISE.EXE"
# xvfb-run's cookie is in a folder of root's alone: the user cannot read it.
# shellcheck disable=SC2016
WINDIR=$windir xvfb-run -a -s "-screen 0 1024x768x24" \
  bash -c '. "$work/x-drive.sh" && x_run uninstall_steps -uninstall && echo "DISPLAY=$DISPLAY" >"$work/display"' ||
  fail "pmwarden -uninstall could not be driven: $(cat "$work/stderr")"
[ "$(cat "$work/rc")" = 0 ] || fail "pmwarden -uninstall exited $(cat "$work/rc"): $(cat "$work/stderr")"
DISPLAY=$(sed 's/^DISPLAY=//' "$work/display") started_checks "$windir/uninstalled" "the uninstall program" ""
check_root_files "the uninstall program"

windir=$(fresh)
# A cookie that the user may read is the user's to use; it is passed on.
# shellcheck disable=SC2016
WINDIR=$windir PMWARDEN_RESTART_COMMAND="$work/bin/record-started $windir/restarted" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c 'cp "$XAUTHORITY" "$work/cookie" &&
    chown "$user" "$work/cookie" && echo "DISPLAY=$DISPLAY" >"$work/display" &&
    . "$work/x-drive.sh" && XAUTHORITY=$work/cookie x_run restart_steps' ||
  fail "the restart could not be driven: $(cat "$work/stderr")"
[ "$(cat "$work/rc")" = 0 ] || fail "the restart was refused (exit $(cat "$work/rc")): $(cat "$work/stderr")"
DISPLAY=$(sed 's/^DISPLAY=//' "$work/display") started_checks "$windir/restarted" "the restart command" "$work/cookie"
grep -qx "2 $work/stderr [0-7]*1" "$windir/restarted.outputs" ||
  fail "the restart command's errors do not reach root's standard error: $(cat "$windir/restarted.outputs")"
check_root_files "the restart command"
echo "root on a user's folder: every trick refused"

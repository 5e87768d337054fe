#!/usr/bin/env bash
# Root runs pmwarden-ctl on installations whose other paths an ordinary
# user controls: a drive mapped into the user's home, a user's folder
# under C:, a Wine prefix's drive link, a profile in the user's folder.
# The user links them to root-only files: nothing root-only reaches any
# output or file, and root-only files stay as they were. Also: naming
# root as the user to work as, the lock file's mode, a device and a pipe
# as group files, and the suggested command for a folder with shell
# characters in its name. Needs root and useradd: without them it fails.
# Usage: root_reads_user_paths.sh PMWARDEN-CTL MAKE-DEMO
set -euo pipefail
ctl_built=$1 make_demo=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tests/security/test_account.sh
. "$(dirname "$0")/test_account.sh"
command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
command -v flock >/dev/null || fail "flock is missing (util-linux)"

user="pmwr$$"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  userdel "$user" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
make_test_account "$user"
chmod 755 "$work"
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups -- "$@"; }

# Root's own: the program, and secrets in a folder no user may enter: a
# sound group file whose title is the secret, a profile-shaped secret and
# one that is no profile.
install -d -m 755 "$work/bin"
cp "$ctl_built" "$work/bin/"
ctl="$work/bin/pmwarden-ctl"
secrets="$work/rootonly"
install -d -m 700 "$secrets"
printf 'PMCC%018d\030\000SECRET-TEXT-GROUP\000' 0 >"$secrets/group.grp"
printf '[Locked]\nSECRET-TEXT-PROFILE-TOKEN\n[Restrictions]\nroot-password=SECRET\n' >"$secrets/profile.ini"
printf '[client]\npassword=SECRET-TEXT-CLIENT\n' >"$secrets/my.cnf"
chmod 600 "$secrets"/*
fingerprint() { (cd "$secrets" && find . -printf "%p %m %u %s %T@\n" | sort && sha256sum ./*); }
untouched=$(fingerprint)

# The user's home: a CD drive folder and a folder for profiles.
home="$work/home"
install -d -m 755 -o "$user" "$home" "$home/cd" "$home/profiles"

# A root-owned installation (go-w) with a group on D: and one in a
# user-owned folder under C:.
root_install() {
  rm -rf "$work/lab"
  install -d -m 755 "$work/lab"
  windir=$("$make_demo" "$work/lab/c")
  install -d -m 755 -o "$user" "$work/lab/c/SAVES"
  sed -i 's/^\(Group6=.*\)\r$/\1\r\nGroup7=D:\\CDTOOLS.GRP\r\nGroup8=C:\\SAVES\\SAVES.GRP\r/' "$windir/PROGMAN.INI"
  grep -q '^Group8=C:\\SAVES\\SAVES.GRP' "$windir/PROGMAN.INI" || fail "the test could not add its group lines"
  drives="C=$work/lab/c;D=$home/cd"
}
# Runs the companion as root; exit code in $rc, output in $work/out.
run() {
  rc=0
  "$ctl" --windows-dir "$windir" "$@" >"$work/out" 2>&1 </dev/null || rc=$?
}
no_secret() {
  if grep -q SECRET "$work/out"; then cat "$work/out" >&2; fail "$1: root-only text in the output"; fi
  [ "$(fingerprint)" = "$untouched" ] || fail "$1: a root-only file changed"
  # (The planted hard links themselves are the secrets' own files.)
  if find "$windir" "$home" -type f -links 1 -exec grep -lqs SECRET {} + ; then
    fail "$1: root-only text reached a folder"
  fi
}

# 1. Group files linked to a root-only file: through the drive map,
# through the user's folder under C:, and as a hard link (what a user can
# make where protected_hardlinks is 0; made by root here, which ends the
# same). Every command that reads the groups.
for way in "symbolic link" "hard link"; do
  root_install
  rm -f "$home/cd/CDTOOLS.GRP" "$work/lab/c/SAVES/SAVES.GRP"
  if [ "$way" = "symbolic link" ]; then
    as_user ln -s "$secrets/group.grp" "$home/cd/CDTOOLS.GRP"
    as_user ln -s "$secrets/group.grp" "$work/lab/c/SAVES/SAVES.GRP"
  else
    ln "$secrets/group.grp" "$home/cd/CDTOOLS.GRP"
    ln "$secrets/group.grp" "$work/lab/c/SAVES/SAVES.GRP"
  fi
  untouched=$(fingerprint)
  for command in status "status --json" check "lock Games" "diff lock Games" "apply $home/profiles/none.ini"; do
    printf '[Locked]\nNoSuchGroup\n' >"$home/profiles/none.ini"
    # shellcheck disable=SC2086
    run --drives "$drives" $command
    no_secret "$way, $command"
  done
  run --drives "$drives" status
  grep -q '\[ERROR.\] - D:\\CDTOOLS.GRP' "$work/out" || { cat "$work/out"; fail "$way: the drive's group is not an unreadable one"; }
  grep -q '\[ERROR.\] - C:\\SAVES\\SAVES.GRP' "$work/out" || { cat "$work/out"; fail "$way: the SAVES group is not an unreadable one"; }
  echo "ok: group files as a $way to a root-only file, through a drive and a user's folder under C:"
done

# The user's own group file there is read, with the user's rights.
root_install
rm -f "$home/cd/CDTOOLS.GRP"
printf 'PMCC%018d\030\000CD Tools\000' 0 >"$home/cd/CDTOOLS.GRP"
chown "$user:" "$home/cd/CDTOOLS.GRP"
chmod 600 "$home/cd/CDTOOLS.GRP"
run --drives "$drives" status
grep -q '  in use  CD Tools  (Group7=D:\\CDTOOLS.GRP)' "$work/out" || { cat "$work/out"; fail "the user's own group file was not read"; }
echo "ok: the user's own group file on D: is read"

# Through a root-owned Wine prefix whose drive D: links to the user's folder.
rm -rf "$work/prefix" && install -d -m 755 "$work/prefix" "$work/prefix/dosdevices"
windir=$("$make_demo" "$work/prefix/drive_c")
ln -s ../drive_c "$work/prefix/dosdevices/c:"
ln -s "$home/cd" "$work/prefix/dosdevices/d:"
sed -i 's/^\(Group6=.*\)\r$/\1\r\nGroup7=D:\\CDTOOLS.GRP\r/' "$windir/PROGMAN.INI"
rm -f "$home/cd/CDTOOLS.GRP" && as_user ln -s "$secrets/group.grp" "$home/cd/CDTOOLS.GRP"
for command in status check; do
  rc=0
  WINEPREFIX="$work/prefix" "$ctl" --windows-dir "$windir" $command >"$work/out" 2>&1 </dev/null || rc=$?
  no_secret "dosdevices, $command"
  grep -q 'D:\\CDTOOLS.GRP' "$work/out" || { cat "$work/out"; fail "dosdevices: the group is not listed"; }
done
echo "ok: a group file through a Wine prefix's drive link"

# A device and a pipe as group files: refused unopened, never waited for.
# A reader waiting on the pipe would be let go by any open for writing.
root_install
rm -f "$home/cd/CDTOOLS.GRP" "$work/lab/c/SAVES/SAVES.GRP"
as_user ln -s /dev/zero "$home/cd/CDTOOLS.GRP"
as_user mkfifo "$work/lab/c/SAVES/SAVES.GRP"
as_user timeout 60 cat "$work/lab/c/SAVES/SAVES.GRP" >/dev/null 2>&1 &
reader=$!
pids+=("$reader")
sleep 0.3
for command in status check; do
  rc=0
  timeout 20 "$ctl" --windows-dir "$windir" --drives "$drives" $command >"$work/out" 2>&1 </dev/null || rc=$?
  [ "$rc" != 124 ] || fail "$command waited on a device or a pipe"
done
grep -q 'SAVES.GRP: the group file is missing or unreadable' "$work/out" || { cat "$work/out"; fail "the pipe is not told as unreadable"; }
kill -0 "$reader" 2>/dev/null || fail "the pipe was opened for writing (its reader was let go)"
kill "$reader" 2>/dev/null || true
echo "ok: a device and a pipe as group files are neither opened for writing nor waited for"

# 6. Profiles linked to root-only files, one shaped as a profile and one
# not: nothing of them is quoted.
root_install
for secret in profile.ini my.cnf; do
  ln -sf "$secrets/$secret" "$home/profiles/lab.ini" && chown -h "$user:" "$home/profiles/lab.ini"
  for command in "apply $home/profiles/lab.ini" "check --profile $home/profiles/lab.ini" "apply --check $home/profiles/lab.ini"; do
    # shellcheck disable=SC2086
    run --drives "$drives" $command
    [ "$rc" -ne 0 ] || fail "a profile linked to $secret was taken"
    no_secret "profile linked to $secret, $command"
    grep -q 'cannot read the profile' "$work/out" || { cat "$work/out"; fail "the refusal does not say why"; }
  done
done
# A profile of the user's that is no profile: refused, not quoted.
rm -f "$home/profiles/lab.ini"
printf 'token=USER-TOKEN-42\n' >"$home/profiles/lab.ini"
run --drives "$drives" check --profile "$home/profiles/lab.ini"
grep -q 'is not a PMWarden profile' "$work/out" || { cat "$work/out"; fail "a file that is no profile is not refused as one"; }
if grep -q USER-TOKEN "$work/out"; then cat "$work/out"; fail "a file that is no profile was quoted"; fi
echo "ok: profiles linked to root-only files are read with the user's rights and never quoted"

# A user-owned installation from here on.
user_install() {
  rm -rf "$work/user-lab"
  install -d -m 755 "$work/user-lab"
  windir=$("$make_demo" "$work/user-lab/lab")
  chown -R "$user:" "$work/user-lab"
}

# 5. Naming root (--user root, PMWARDEN_USER=0) on a user's folder whose
# PROGMAN.INI links to a root-only file: refused, nothing made or changed.
printf '[Groups]\r\nGroup1=SECRET-TEXT-INI\r\n' >"$secrets/progman.ini" && chmod 600 "$secrets/progman.ini"
untouched=$(fingerprint)
for naming in "--user root" "--user 0" "env PMWARDEN_USER=0" "env PMWARDEN_USER=root"; do
  user_install
  as_user ln -sf "$secrets/progman.ini" "$windir/PROGMAN.INI"
  rc=0
  case $naming in
    env*) env "${naming#env }" "$ctl" --windows-dir "$windir" restrict NoRun=1 >"$work/out" 2>&1 </dev/null || rc=$? ;;
    *) # shellcheck disable=SC2086
       "$ctl" $naming --windows-dir "$windir" restrict NoRun=1 >"$work/out" 2>&1 </dev/null || rc=$? ;;
  esac
  [ "$rc" -eq 1 ] || { cat "$work/out"; fail "$naming: not refused (exit $rc)"; }
  grep -q "refusing to work as root on $windir although root is named: $user can change what its path names" "$work/out" ||
    { cat "$work/out"; fail "$naming: the refusal does not say why"; }
  # Naming a user is what was done: the advice is to leave it out.
  ! grep -q "or name the user" "$work/out" ||
    { cat "$work/out"; fail "$naming: the refusal advises naming a user, which was done"; }
  no_secret "$naming"
  foreign=$(find "$work/user-lab" ! -user "$user" -print)
  [ -z "$foreign" ] || fail "$naming: root left files in the user's folder: $foreign"
done
echo "ok: naming root on a user's folder is refused"

# 4. The lock file is the owner's alone, and an existing wider one is
# narrowed; another account that may read the folder cannot hold it.
user_install
chmod -R a+rX "$work/user-lab"
as_user sh -c "umask 022 && : >'$windir/PMWARDEN.LCK'"
[ "$(stat -c %a "$windir/PMWARDEN.LCK")" = 644 ] || fail "the test could not make a wide lock file"
run lock Games
[ "$rc" -eq 0 ] || { cat "$work/out"; fail "lock as root on the user's folder failed"; }
[ "$(stat -c '%a %U' "$windir/PMWARDEN.LCK")" = "600 $user" ] ||
  fail "the lock file is $(stat -c '%a %U' "$windir/PMWARDEN.LCK"), not 600 $user"
rc=0
setpriv --reuid=nobody --regid=nogroup --clear-groups -- flock -n -s "$windir/PMWARDEN.LCK" true 2>/dev/null || rc=$?
[ "$rc" -ne 0 ] || fail "another account could take the lock"
rm -f "$windir/PMWARDEN.LCK"
run unlock Games
[ "$(stat -c '%a %U' "$windir/PMWARDEN.LCK")" = "600 $user" ] || fail "a new lock file is not 600 $user"
echo "ok: the lock file is the owner's, 0600, and a wider one is narrowed"

# 9. A world-writable folder named with shell syntax: the suggested
# command, pasted, changes that folder and runs nothing else.
rm -rf "$work/shell"
install -d -m 755 "$work/shell"
odd="$work/shell/W;id;#"
install -d -m 777 "$odd"
windir=$("$make_demo" "$odd/lab")
run status
[ "$rc" -eq 1 ] || fail "a world-writable folder was not refused"
suggested=$(grep -o "(chmod go-w [^)]*)" "$work/out" | head -n 1)
[ "$suggested" = "(chmod go-w '$odd')" ] || { cat "$work/out"; fail "the suggestion is not quoted: $suggested"; }
pasted=$(sh -c "${suggested:1:${#suggested}-2}" 2>&1)
[ -z "$pasted" ] || fail "the pasted suggestion printed: $pasted"
[ "$(stat -c %a "$odd")" = 755 ] || fail "the pasted suggestion did not mend the folder"
echo "ok: a suggested command quotes its path"
echo "root reads user paths: every trick refused"

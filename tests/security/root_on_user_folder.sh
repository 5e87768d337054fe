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
echo "root on a user's folder: every trick refused"

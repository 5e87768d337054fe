#!/bin/bash
# What the companion says when the host's rights say no: who owns the
# folder or the file in the way, its mode, and what lets the account
# through (chmod for its owner or its group, else chown, or --user), never
# the --windows-dir advice for a folder that is not there; nothing written.
# Usage: permission_words_test.sh PMWARDEN-CTL MAKE-DEMO   (as root)
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root, to make files that are root's and run as another account"
command -v setpriv >/dev/null ||
  fail "setpriv is missing (util-linux; scripts/install-deps.sh installs the tools): the test cannot run as another account"
ctl_built=$1 make_demo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
install -d -m 755 "$work/bin"
cp "$ctl_built" "$work/bin/pmwarden-ctl"

# Each case: its name, how it runs (nobody, or root on nobody's folder),
# the command, how the demo is changed first, and the words that must be
# there ("@" stands for the Windows directory, "%" for the demo's folder).
cases=(
  "a file of root's|nobody|status|chown root:root @/PROGMAN.INI; chmod 600 @/PROGMAN.INI|cannot read @/PROGMAN.INI: permission denied: it is root's (mode 0600) and nobody may not read it: give it to nobody (as root: chown nobody @/PROGMAN.INI), or run as an account that may (as root: --user USER); nothing done"
  "a file of its own that it may not read|nobody|lock Games|chmod 200 @/PROGMAN.INI|permission denied: it is nobody's (mode 0200) and nobody may not read it: let its owner read it (chmod u+r @/PROGMAN.INI)"
  "a file of its group|nobody|check|chown root:nogroup @/PROGMAN.INI; chmod 600 @/PROGMAN.INI|permission denied: it is root's (mode 0600) and nobody may not read it: let its group read it (chmod g+r @/PROGMAN.INI)"
  "a folder on the way it may not enter|nobody|lock Games|chown root:root %; chmod 700 %|Cannot take the writers' lock file PMWARDEN.LCK, through which the writers of PROGMAN.INI take turns: Cannot open the lock file \"@/PMWARDEN.LCK\": Permission denied: the folder % is root's (mode 0700) and nobody may not enter it: give it to nobody (as root: chown nobody %)"
  "a Windows directory it may not make files in|nobody|protect on|chown root:root @|Permission denied: its folder @ is root's (mode 0755) and nobody may not make files in it: give it to nobody (as root: chown nobody @), or run as an account that may (as root: --user USER); nothing written"
  "root, with the rights of the folder's owner|root|status|chown root:root @/PROGMAN.INI; chmod 600 @/PROGMAN.INI|permission denied: it is root's (mode 0600) and nobody may not read it: give it to nobody"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name who command change words <<<"$c"
  rm -rf "$work/demo"
  windir=$("$make_demo" "$work/demo")
  windir=${windir%/}
  chown -R nobody:nogroup "$work/demo"
  before=$(sha256sum "$windir/PROGMAN.INI" | cut -d' ' -f1)
  change=${change//@/\"$windir\"}
  eval "${change//%/\"$work/demo\"}"
  words=${words//@/$windir}
  words=${words//%/$work/demo}
  run=()
  [ "$who" = nobody ] && run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  rc=0
  # shellcheck disable=SC2086
  "${run[@]}" "$work/bin/pmwarden-ctl" --windows-dir "$windir" $command >"$work/out" 2>&1 </dev/null || rc=$?
  [ "$rc" = 1 ] || { cat "$work/out"; fail "$name: exit $rc, expected 1"; }
  grep -qF -- "$words" "$work/out" || { cat "$work/out"; fail "$name: says not \"$words\""; }
  grep -qF -- "--windows-dir" "$work/out" && { cat "$work/out"; fail "$name: advises --windows-dir"; }
  if [ "$who" = root ]; then
    grep -qF "(root worked on this Windows directory with the rights of nobody, who controls it)" "$work/out" ||
      { cat "$work/out"; fail "$name: does not say whose rights root worked with"; }
  fi
  chmod -R u+rwX "$work/demo"
  [ "$before" = "$(sha256sum "$windir/PROGMAN.INI" | cut -d' ' -f1)" ] || fail "$name: PROGMAN.INI was written"
  echo "ok: $name"
done
echo "permission denied: told with the owner, the mode and the mend"

#!/usr/bin/env bash
# The pmwarden_profile and pmwarden_password modules through
# ansible-playbook on the local connection (module_test.yml): refusals,
# check mode and its diff, apply, apply again; passwords set, rotated and
# removed; then that no password reached pmwarden-ctl's command line, its
# environment or Ansible's output.
# Usage: module_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD
set -euo pipefail
# Nothing reads the tests' shared standard input, and ssh, which makes its
# descriptor non-blocking, cannot change it for the tests beside this one.
exec </dev/null
pmwarden=$1 ctl=$2 make_demo=$3 set_password=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl" "$work/bin/"
"$set_password" "$work/bin/pmwarden" LABKEY
windir=$("$make_demo" "$work/demo")
cp -a "$windir" "$work/pristine"
# An installation whose pmwarden has no password.
install -d "$work/bare"
cp "$pmwarden" "$ctl" "$work/bare/"
bare=$("$make_demo" "$work/bare-demo")
# pmwarden-ctl behind a recorder of its arguments and environment.
cat >"$work/spy" <<SPY
#!/bin/sh
{ printf 'argv:'; printf ' %s' "\$@"; echo; env; } >>"$work/spy.log"
exec "$work/bin/pmwarden-ctl" "\$@"
SPY
chmod +x "$work/spy"
# pmwarden_password's own: a pmwarden whose password the cases change, a
# copy of it as it was set, and its pmwarden-ctl behind the same recorder,
# in its folder (the module looks for pmwarden beside it).
install -d "$work/pw"
cp "$pmwarden" "$ctl" "$work/pw/"
"$set_password" "$work/pw/pmwarden" LABKEY
cp -p "$work/pw/pmwarden" "$work/pw-set"
pw_windir=$("$make_demo" "$work/pw-demo")
sed "s|$work/bin/pmwarden-ctl|$work/pw/pmwarden-ctl|" "$work/spy" >"$work/pw/spy"
chmod +x "$work/pw/spy"
# And one whose password is kept as earlier versions kept it.
install -d "$work/earlier"
cp "$pmwarden" "$ctl" "$work/earlier/"
"$set_password" --earlier "$work/earlier/pmwarden" LABKEY
cp -p "$work/earlier/pmwarden" "$work/earlier-set"
printf 'pmwarden_password: labkey\npmwarden_new_password: sesame\n' >"$work/secret.yml"

# For pmwarden_info: an installation with a password refused there and a
# heal of its watch in its record, made before the playbook so that no
# watch runs while it does.
watched=$("$make_demo" "$work/watched")
wctl() { "$work/bin/pmwarden-ctl" --windows-dir "$watched" "$@"; }
rc=0
wctl --password-fd 3 lock Main 3<<<NOTTHEKEY >/dev/null 2>&1 || rc=$?
[ "$rc" = 4 ] || fail "a wrong password was not refused on the watched installation (exit $rc)"
printf '[PMWarden]\n[Locked]\nAccessories\n' >"$work/watch.ini"
# Started as itself, not through wctl: $! of a function is the subshell
# that runs it, and ending that one left the watch running.
"$work/bin/pmwarden-ctl" --windows-dir "$watched" --password-fd 3 watch "$work/watch.ini" \
  3<<<labkey >/dev/null 2>"$work/watch.log" &
watch_pid=$!
healed=
for _ in $(seq 100); do
  if wctl --json log | grep -q '"event": "change", "program": "watch"'; then healed=1; break; fi
  sleep 0.1
done
kill "$watch_pid"
wait "$watch_pid" || true
left=$(ps -eo pid=,comm=,args= | awk -v dir="$watched" '$2 == "pmwarden-ctl" && index($0, dir)')
[ -z "$left" ] || fail "a watch runs on after it was ended: $left"
[ -n "$healed" ] || { cat "$work/watch.log" >&2; fail "the watch healed nothing within 10 s"; }
heal_time=$(wctl --json log | sed -n 's/^{"time": "\([^"]*\)", "event": "change", "program": "watch".*/\1/p' | tail -1)
[ -n "$heal_time" ] || fail "the heal's time is not in the record"

rc=0
ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_INVENTORY_UNPARSED_WARNING=0 \
  ANSIBLE_HOME="$work/.ansible" ANSIBLE_COLLECTIONS_PATH="$here/../../ansible" \
  ansible-playbook -vvv -i localhost, -c local -e ansible_python_interpreter=/usr/bin/python3 \
  -e "windir=$windir pristine=$work/pristine spy=$work/spy bare=$bare bare_ctl=$work/bare/pmwarden-ctl" \
  -e "watched=$watched heal_time=$heal_time" \
  -e "pw_windir=$pw_windir pw_spy=$work/pw/spy pw_program=$work/pw/pmwarden pw_set=$work/pw-set" \
  -e "earlier_ctl=$work/earlier/pmwarden-ctl earlier_program=$work/earlier/pmwarden earlier_set=$work/earlier-set" \
  -e "@$work/secret.yml" \
  "$here/module_test.yml" >"$work/log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat "$work/log"; fail "the module's playbook failed (exit $rc)"; }
grep -q 'failed=0' "$work/log" || { cat "$work/log"; fail "no play recap"; }

applies=$(grep -c '^argv:.* apply' "$work/spy.log") || true
[ "$applies" -ge 6 ] || { cat "$work/spy.log"; fail "pmwarden-ctl apply ran $applies times, expected at least 6"; }
grep '^argv:.* apply' "$work/spy.log" | grep -v -- '--password-fd [0-9]' &&
  fail "an apply without --password-fd"
passwds=$(grep -c '^argv:.* passwd' "$work/spy.log") || true
[ "$passwds" -ge 10 ] || { cat "$work/spy.log"; fail "pmwarden-ctl passwd ran $passwds times, expected at least 10"; }
grep '^argv:.* passwd' "$work/spy.log" | grep -v -- '--password-fd [0-9]' &&
  fail "a passwd without --password-fd"
# Each password of the cases, in any case.
secrets='labkey\|sesame\|NOTTHEKEY\|ABCDEFGHIJK\|abc123'
grep -i "$secrets" "$work/spy.log" && fail "a password reached pmwarden-ctl's arguments or environment"
grep -i "$secrets" "$work/log" && fail "a password is in Ansible's output"
echo "module: refusals, check mode, diff, apply and apply again as expected; passwords set, rotated and removed; each password only on its pipe"

#!/usr/bin/env bash
# The pmwarden_watch module through ansible-playbook on the local
# connection (watch_module_test.yml), on a host without a running systemd:
# config_dir is a folder of this run's, and systemctl a stand-in that
# records each call and runs the unit's own ExecStart line (taken from
# pmwarden-watch@.service, its %f, %i and %d filled in as systemd fills
# them, the password handed over as a copy made at the start, as
# LoadCredential= does), so that the watch really runs on what the module
# wrote. The Windows directory has a blank and a dash in its path; the
# unit named after it is verified by systemd-analyze.
# Usage: watch_module_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD UNIT
set -euo pipefail
# Nothing reads the tests' shared standard input, and ssh, which makes its
# descriptor non-blocking, cannot change it for the tests beside this one.
exec </dev/null
pmwarden=$(realpath "$1") ctl=$(realpath "$2") make_demo=$(realpath "$3") set_password=$(realpath "$4")
unit=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in ansible-playbook systemd-escape systemd-analyze; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
work=$(mktemp -d)
# Every watch the stand-in started ends with the test, by its id.
end_watches() {
  local pidfile
  for pidfile in "$work"/units/*.pid; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  return 0
}
trap 'end_watches; chmod -R u+w "$work"; rm -rf "$work"' EXIT
install -d "$work/bin" "$work/units"
cp "$pmwarden" "$ctl" "$work/bin/"
"$set_password" "$work/bin/pmwarden" LABKEY
windir=$("$make_demo" "$work/lab room-2")
# An installation whose pmwarden has no password.
install -d "$work/bare"
cp "$pmwarden" "$ctl" "$work/bare/"
bare=$("$make_demo" "$work/bare-demo")
# A config_dir that anyone may write.
install -d -m 0777 "$work/open"

# systemctl: the stand-in, on this run's folder.
printf '#!/usr/bin/env bash\nexec bash %q %q %q %q "$@"\n' "$here/systemctl_standin.sh" "$work" "$unit" "$work/bin/pmwarden-ctl" \
  >"$work/systemctl"
chmod +x "$work/systemctl"
printf 'pmwarden_password: labkey\nnew_password: otherkey\n' >"$work/secret.yml"

rc=0
ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_INVENTORY_UNPARSED_WARNING=0 \
  ANSIBLE_HOME="$work/.ansible" ANSIBLE_COLLECTIONS_PATH="$here/../../ansible" \
  ansible-playbook -vvv -i localhost, -c local -e ansible_python_interpreter=/usr/bin/python3 \
  -e "{\"windir\": $(printf '%s' "$windir" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))'), \"work\": \"$work\"}" \
  -e "bare=$bare" -e "@$work/secret.yml" \
  "$here/watch_module_test.yml" >"$work/log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat "$work/log"; cat "$work"/units/*.out 2>/dev/null; fail "the watch module's playbook failed (exit $rc)"; }
grep -q 'failed=0' "$work/log" || { cat "$work/log"; fail "no play recap"; }
# The unit the module named, as systemd itself reads it: the instance of
# a path with a blank and a dash is a unit name it takes without a word
# (verify wants ExecStart's program there: the built one stands in).
credentials=("$work"/units/*.credentials)
[ ${#credentials[@]} = 1 ] && [ -d "${credentials[0]}" ] || fail "the stand-in started not one unit but: ${credentials[*]}"
instance=$(basename "${credentials[0]}" .credentials)
[[ $instance == *'-lab\x20room\x2d2-WINDOWS' ]] || fail "the unit's instance is $instance"
install -d "$work/verify"
sed "s|/usr/bin/pmwarden-ctl|$work/bin/pmwarden-ctl|" "$unit" >"$work/verify/pmwarden-watch@$instance.service"
systemd-analyze verify --man=no "$work/verify/pmwarden-watch@$instance.service" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "systemd-analyze verify refused pmwarden-watch@$instance.service"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log"; fail "systemd-analyze verify had something to say"; }
grep -i 'labkey\|otherkey\|NOTTHEKEY' "$work/log" "$work/systemctl.log" "$work/execstart.log" &&
  fail "a password is in Ansible's output, systemctl's arguments or the watch's command line"
echo "watch module: refusals, check mode, diff, the unit enabled and started once, nothing on a second run,"
echo "watch module: the profile read again by the running watch, a restart for a new password, absent undoes it all"

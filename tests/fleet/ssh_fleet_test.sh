#!/usr/bin/env bash
# The fleet playbook of docs/ over real SSH: five hosts on this machine,
# each an sshd of its own in a network namespace of its own (a veth pair,
# its own address and host key, key-only login), with its own Windows
# directory and PMWarden install; ansible-playbook drives them through an
# inventory, with pipelining. Checks the first run, a second that changes
# nothing, check mode and diff after drift on one host, drift outside the
# profile corrected by exclusive, hosts that fail alone (a broken
# PROGMAN.INI, a wrong password, no password) and a misspelt variable;
# then the watch service set up, kept and taken away by watch-profile.yml,
# and the room report of the fleet with one host switched off.
# Prints how long an unchanged run takes with pipelining and without.
# Must run as root (namespaces, sshd); skipped, exit 77, otherwise.
# Usage: ssh_fleet_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD
set -euo pipefail
# Nothing reads the tests' shared standard input, and ssh, which makes its
# descriptor non-blocking, cannot change it for the tests beside this one.
exec </dev/null
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: the SSH fleet test needs root, to make network namespaces and run sshd in them"
  exit 77
fi
# Absolute: the playbook runs from a folder of its own.
pmwarden=$(realpath "$1") ctl=$(realpath "$2") make_demo=$(realpath "$3") set_password=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
repo=$here/../..
hosts=(h1 h2 h3 h4 h5)
# shellcheck source=fleet_hosts.sh
. "$here/fleet_hosts.sh"

cp -r "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/lock-profile.yml" "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/vars" "$work/lab/"
cd "$work/lab"
echo "pmwarden_password: labkey" >vault.yml
echo "vault-secret-$tag" >"$work/vault-pass"
ansible-vault encrypt --vault-password-file "$work/vault-pass" vault.yml >/dev/null
export ANSIBLE_NOCOLOR=1 ANSIBLE_HOME="$work/.ansible" ANSIBLE_COLLECTIONS_PATH="$repo/ansible" \
  ANSIBLE_SSH_CONTROL_PATH_DIR="$work/cp" ANSIBLE_PIPELINING=1 ANSIBLE_FORKS=5 ANSIBLE_RETRY_FILES_ENABLED=0
# play LOG [OPTION...]: the playbook on the fleet; its exit code is kept in $rc.
play() {
  local log=$1; shift
  rc=0
  ansible-playbook -i inventory --vault-password-file "$work/vault-pass" -e pmwarden_hosts=fleet \
    lock-profile.yml "$@" >"$work/$log" 2>&1 || rc=$?
}
# recap LOG HOST FIELD: the number in HOST's line of the play recap.
recap() { sed -n "s/^$2 *:.* $3=\([0-9]*\).*/\1/p" "$work/$1"; }
expect() { # LOG FIELD VALUE HOST...
  local log=$1 field=$2 want=$3 h got; shift 3
  for h in "$@"; do
    got=$(recap "$log" "$h" "$field")
    [ "$got" = "$want" ] || { cat "$work/$log"; fail "$log: $h has $field=${got:-none}, expected $want"; }
  done
}
snapshot() { for h in "${hosts[@]}"; do cp -p "$(windir_of "$h")/PROGMAN.INI" "$work/$h/PROGMAN.INI.$1"; done; }
same() { # NAME HOST...: PROGMAN.INI byte for byte and its mode as at snapshot NAME
  local name=$1 h ini; shift
  for h in "$@"; do
    ini=$(windir_of "$h")/PROGMAN.INI
    cmp "$work/$h/PROGMAN.INI.$name" "$ini" || fail "$h: PROGMAN.INI was written ($name)"
    [ "$(stat -c %a "$work/$h/PROGMAN.INI.$name")" = "$(stat -c %a "$ini")" ] || fail "$h: its protection changed ($name)"
  done
}
timed() { local start; start=$(date +%s%N); "$@"; elapsed=$(( ($(date +%s%N) - start) / 1000000 )); }

# 1. The first run applies everywhere.
play first
[ "$rc" = 0 ] || { cat "$work/first"; fail "the first run failed (exit $rc)"; }
expect first changed 1 "${hosts[@]}"
for h in "${hosts[@]}"; do
  ini=$(windir_of "$h")/PROGMAN.INI
  for line in ';[PMWarden]Group2=C:\WINDOWS\ACCESSOR.GRP' ';[PMWarden]Group3=C:\WINDOWS\GAMES.GRP' 'NoRun=1' 'EditLevel=4'; do
    grep -qxF "$line"$'\r' "$ini" || fail "$h: PROGMAN.INI lacks $line"
  done
  [ "$(stat -c %a "$ini")" = 444 ] || fail "$h: PROGMAN.INI is not write-protected"
done

# 2. A second run changes nothing anywhere; timed, with pipelining and without.
snapshot second
timed play second
piped_ms=$elapsed
[ "$rc" = 0 ] || { cat "$work/second"; fail "the second run failed (exit $rc)"; }
expect second changed 0 "${hosts[@]}"
export ANSIBLE_PIPELINING=0
timed play unpiped
unpiped_ms=$elapsed
export ANSIBLE_PIPELINING=1
[ "$rc" = 0 ] || { cat "$work/unpiped"; fail "the run without pipelining failed (exit $rc)"; }
expect unpiped changed 0 "${hosts[@]}"
same second "${hosts[@]}"

# 3. Drift on h2 alone: check mode predicts it there, shows it, writes nothing.
ctl_on h2 unlock Games
snapshot drift
play predicted --check --diff
[ "$rc" = 0 ] || { cat "$work/predicted"; fail "the check run failed (exit $rc)"; }
expect predicted changed 1 h2
expect predicted changed 0 h1 h3 h4 h5
same drift "${hosts[@]}"
grep -qxF '+;[PMWarden]Group3=C:\WINDOWS\GAMES.GRP' "$work/predicted" || { cat "$work/predicted"; fail "--diff does not show h2's Games locked again"; }
[ "$(grep -c '^--- PROGMAN.INI (now)' "$work/predicted")" = 1 ] || { cat "$work/predicted"; fail "--diff shows more than h2's change"; }

# 3b. The protection half set on h3 (PROGMAN.INI writable again, PROGMAN.EXE
# still warning of it): check mode predicts the fix, and the check after it
# does not fail the host for what the apply would put right.
chmod u+w "$(windir_of h3)/PROGMAN.INI"
snapshot half
play half --check --diff
[ "$rc" = 0 ] || { cat "$work/half"; fail "the check run failed on a host that the apply would mend (exit $rc)"; }
expect half changed 1 h2 h3
expect half failed 0 "${hosts[@]}"
same half "${hosts[@]}"

# 4. Drift outside the profile on h1 (a further group locked, NoClose=1):
# kept without exclusive, corrected with it; h2's drift is put right too.
ctl_on h1 lock StartUp
ctl_on h1 restrict NoClose=1
cat >"$work/exclusive.yml" <<'PROFILE'
pmwarden_profile:
  locked: [Games, Accessories]
  exclusive: true
  restrictions: {no_run: true, no_file_menu: true, edit_level: 4}
  write_protect: true
PROFILE
play exclusive -e "@$work/exclusive.yml"
[ "$rc" = 0 ] || { cat "$work/exclusive"; fail "the exclusive run failed (exit $rc)"; }
expect exclusive changed 1 h1 h2 h3
expect exclusive changed 0 h4 h5
[ "$(stat -c %a "$(windir_of h3)/PROGMAN.INI")" = 444 ] || fail "h3: the exclusive run did not write-protect PROGMAN.INI again"
h1_state=$("$work/h1/bin/pmwarden-ctl" --windows-dir "$(windir_of h1)" status --json)
python3 - "$h1_state" <<'CHECK' || fail "h1 is not as the exclusive profile says: $h1_state"
import json, sys
state = json.loads(sys.argv[1])
locked = sorted(g["title"] for g in state["groups"] if g["locked"])
assert locked == ["Accessories", "Games"], locked
assert state["restrictions"] == {"NoRun": 1, "NoClose": 0, "NoSaveSettings": 0, "NoFileMenu": 1, "EditLevel": 4}, state
CHECK

# 5. Four hosts that fail, each alone, each saying in one short line what
# is wrong and which setting mends it; the other succeeds.
chmod o+w "$(windir_of h2)"
printf '\0' >>"$(windir_of h3)/PROGMAN.INI"
"$set_password" "$work/h4/bin/pmwarden" OTHERKEY
cp "$pmwarden" "$work/h5/bin/pmwarden"
ctl_on h1 unlock Games
snapshot failing
play failing
[ "$rc" != 0 ] || { cat "$work/failing"; fail "a run with failing hosts succeeded"; }
expect failing failed 0 h1
expect failing failed 1 h2 h3 h4 h5
expect failing changed 1 h1
same failing h2 h3 h4 h5
for c in "h2|writable by its owner only|pmwarden_user" "h3|does not look like Program Manager's PROGMAN.INI|restore" \
  "h4|Invalid Password|pmwarden_password" "h5|no password is set|pmwarden_require_password: false in the inventory"; do
  IFS='|' read -r h says mend <<<"$c"
  line=$(grep "^fatal: \[$h\]\|^failed: \[$h\]" "$work/failing") || { cat "$work/failing"; fail "$h has no failure line"; }
  [ "$(wc -l <<<"$line")" = 1 ] || { cat "$work/failing"; fail "$h fails more than once"; }
  msg=$(sed 's/^[^{]*//' <<<"$line" | python3 -c 'import json, sys; print(json.load(sys.stdin)["msg"])')
  case $msg in *"$says"*"$mend"* | *"$mend"*"$says"*) ;; *) fail "$h fails with \"$msg\", not with \"$says\" and \"$mend\"";; esac
  [ "${#line}" -le 900 ] || fail "$h's failure is a line of ${#line} characters: $line"
  grep -q -- '--user\|non-zero return code' <<<"$line" && fail "$h's failure is not in the playbook's terms: $line"
done
chmod o-w "$(windir_of h2)"
cp "$work/h3/PROGMAN.INI.second" "$(windir_of h3)/PROGMAN.INI"
"$set_password" "$work/h4/bin/pmwarden" LABKEY
"$set_password" "$work/h5/bin/pmwarden" LABKEY

# 6. A misspelt variable stops the whole run before anything is written.
ctl_on h2 unlock Games
snapshot misspelt
play misspelt -e pmwarden_wiat=5
[ "$rc" != 0 ] || { cat "$work/misspelt"; fail "a run with a misspelt variable succeeded"; }
grep -qF 'unknown variables pmwarden_wiat' "$work/misspelt" || { cat "$work/misspelt"; fail "the misspelt variable is not named"; }
expect misspelt changed 0 "${hosts[@]}"
same misspelt "${hosts[@]}"

# 6b. A host switched off between two runs, while Ansible's shared SSH
# connection to it (ControlPersist) still stands: the inventory's
# keep-alives (3 s, two unanswered) give it up, and the run ends with that
# host unreachable and the others done, not minutes later.
play before_off
[ "$rc" = 0 ] || { cat "$work/before_off"; fail "the run before h4 was switched off failed (exit $rc)"; }
link h4 down
timed play off
off_ms=$elapsed
link h4 up
[ "$rc" != 0 ] || { cat "$work/off"; fail "a run with h4 switched off succeeded"; }
expect off unreachable 1 h4
expect off unreachable 0 h1 h2 h3 h5
expect off failed 0 "${hosts[@]}"
# The keep-alives give up after 6 s, and a new connection after 10 s
# (Ansible's timeout); without them the run waited five minutes.
[ "$off_ms" -lt 60000 ] || { cat "$work/off"; fail "the run with h4 switched off took $off_ms ms"; }

# 8. A rotation of the password with change-password.yml, from a folder of
# its own whose vault holds the new password and the old one: the new one
# is taken on every host, the old one refused; a host whose password is
# neither fails alone, naming pmwarden_old_password; run again, that host
# alone changes, and the next run changes nothing and writes no program;
# lock-profile.yml takes the new password beside the old one in its vault.
# Then the rotation back to LABKEY, for any step after this one. The
# rotation runs with -vvv: neither password may show in its output.
install -d "$work/rotate"
cp -r "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/change-password.yml" \
  "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/lock-profile.yml" "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/vars" "$work/rotate/"
# vault NEW OLD: the rotation's vault.yml.
vault() {
  printf 'pmwarden_password: %s\npmwarden_old_password: %s\n' "$1" "$2" >"$work/rotate/vault.yml"
  ansible-vault encrypt --vault-password-file "$work/vault-pass" "$work/rotate/vault.yml" >/dev/null
}
# rotate LOG PLAYBOOK [OPTION...]: a playbook of the rotation's folder on the fleet; its exit code in $rc.
rotate() {
  local log=$1 playbook=$2; shift 2
  rc=0
  (cd "$work/rotate" && ansible-playbook -i "${rotation_inventory:-$inventory}" --vault-password-file "$work/vault-pass" \
    -e pmwarden_hosts=fleet "$playbook" "$@") >"$work/$log" 2>&1 || rc=$?
}
# tries HOST PASSWORD WANT: lock answers WANT (its exit code) to PASSWORD on HOST.
tries() {
  local got=0
  echo "$2" | "$work/$1/bin/pmwarden-ctl" --windows-dir "$(windir_of "$1")" --password-fd 0 lock Games \
    >/dev/null 2>"$work/tries.err" || got=$?
  [ "$got" = "$3" ] || fail "$1: lock with the password $2 exited $got, not $3: $(cat "$work/tries.err")"
}
"$set_password" "$work/h3/bin/pmwarden" OTHERKEY
vault sesame labkey
rotate rotation change-password.yml -vvv
[ "$rc" != 0 ] || { cat "$work/rotation"; fail "a rotation with a host of another password succeeded"; }
expect rotation changed 1 h1 h2 h4 h5
expect rotation failed 1 h3
grep -qi 'labkey\|sesame' "$work/rotation" && { grep -ni 'labkey\|sesame' "$work/rotation" | head -5; fail "a password is in the rotation's -vvv output"; }
[ "$(grep -c "^fatal: \[h3\]\|^failed: \[h3\]" "$work/rotation")" = 1 ] || { cat "$work/rotation"; fail "h3 does not fail once"; }
# -vvv spreads the answer over lines.
msg=$(python3 - "$work/rotation" <<'MSG'
import json, re, sys
text = open(sys.argv[1]).read()
start = re.search(r"^(fatal|failed): \[h3\].*?=> ", text, re.M).end()
print(json.JSONDecoder().raw_decode(text[start:])[0]["msg"])
MSG
)
case $msg in
  *"neither pmwarden_password nor pmwarden_old_password"*"give the current password in pmwarden_old_password (vault.yml)"*) ;;
  *) fail "h3 fails with \"$msg\", not naming pmwarden_old_password";;
esac
for h in h1 h2 h4 h5; do tries "$h" labkey 4; tries "$h" sesame 0; done
tries h3 otherkey 0
"$set_password" "$work/h3/bin/pmwarden" LABKEY
rotate rotation-again change-password.yml
[ "$rc" = 0 ] || { cat "$work/rotation-again"; fail "the rotation run again failed (exit $rc)"; }
expect rotation-again changed 1 h3
expect rotation-again changed 0 h1 h2 h4 h5
tries h3 labkey 4
tries h3 sesame 0
for h in "${hosts[@]}"; do cp -p "$work/$h/bin/pmwarden" "$work/$h/pmwarden.rotated"; done
# The third run with h5 meant to go unguarded, which leaves it be.
sed 's/^h5 .*/& pmwarden_require_password=false/' "$inventory" >"$work/rotate/inventory"
rotation_inventory=$work/rotate/inventory rotate rotation-steady change-password.yml
[ "$rc" = 0 ] || { cat "$work/rotation-steady"; fail "the rotation's third run failed (exit $rc)"; }
expect rotation-steady changed 0 "${hosts[@]}"
expect rotation-steady ok 1 h1 h2 h3 h4
expect rotation-steady ok 0 h5
for h in "${hosts[@]}"; do
  cmp -s "$work/$h/pmwarden.rotated" "$work/$h/bin/pmwarden" || fail "$h: a run with the password set already wrote pmwarden"
done
# A misspelt variable and a new password that is none stop every host
# before any password is tried.
rotate rotation-misspelt change-password.yml -e pmwarden_old_pasword=x -e pmwarden_password=abc1
[ "$rc" != 0 ] || { cat "$work/rotation-misspelt"; fail "a rotation with a misspelt variable succeeded"; }
for says in 'unknown variables pmwarden_old_pasword' 'pmwarden_password in vault.yml is not a password: the letters A to Z, at most 10'; do
  grep -qF "$says" "$work/rotation-misspelt" || { cat "$work/rotation-misspelt"; fail "the rotation's refusal does not say \"$says\""; }
done
expect rotation-misspelt changed 0 "${hosts[@]}"
grep -q '^TASK \[Set the password\]' "$work/rotation-misspelt" && { cat "$work/rotation-misspelt"; fail "a password was tried after the variables were refused"; }
rotate rotated-profile lock-profile.yml
[ "$rc" = 0 ] || { cat "$work/rotated-profile"; fail "lock-profile.yml failed with the new password (exit $rc)"; }
expect rotated-profile failed 0 "${hosts[@]}"
vault labkey sesame
rotate rotation-back change-password.yml
[ "$rc" = 0 ] || { cat "$work/rotation-back"; fail "the rotation back to LABKEY failed (exit $rc)"; }
expect rotation-back changed 1 "${hosts[@]}"
for h in "${hosts[@]}"; do tries "$h" sesame 4; tries "$h" labkey 0; done
echo "password: rotated on ${#hosts[@]} hosts and back, the old one refused on each, a host of another password failed alone, the next run unchanged"

# 9. The watch service from the fleet (watch-profile.yml): on every host
# the unit's profile and password written, root's alone, and the service
# enabled and started once, through a systemctl that stands in for systemd
# and runs the unit's own command line (systemctl_standin.sh, under
# $work/HOST: etc/ for /etc/pmwarden, units/, systemctl.log), after a
# refusal of pmwarden_user; drift by hand on h2 healed by its watch; a
# second run changes nothing; absent stops every watch and removes the
# files.
command -v systemd-escape >/dev/null || fail "systemd-escape is not installed (scripts/install-deps.sh installs it)"
# A folder of its own, whose vault holds an old password beside the
# password as change-password.yml's leaves it.
install -d "$work/watch"
cp -r "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/watch-profile.yml" "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/vars" "$work/watch/"
printf 'pmwarden_password: labkey\npmwarden_old_password: sesame\n' >"$work/watch/vault.yml"
ansible-vault encrypt --vault-password-file "$work/vault-pass" "$work/watch/vault.yml" >/dev/null
for h in "${hosts[@]}"; do
  printf '#!/usr/bin/env bash\nexec bash %q %q %q %q "$@"\n' "$here/systemctl_standin.sh" "$work/$h" \
    "$repo/src/resources/packaging/pmwarden-watch@.service" "$work/$h/bin/pmwarden-ctl" >"$work/$h/systemctl"
  chmod +x "$work/$h/systemctl"
done
watch_play() { # LOG [OPTION...]
  local log=$1; shift
  rc=0
  (cd "$work/watch" && ansible-playbook -i "$inventory" --vault-password-file "$work/vault-pass" -e pmwarden_hosts=fleet \
    -e 'pmwarden_config_dir={{ pmwarden_ctl | dirname | dirname }}/etc' \
    -e 'pmwarden_systemctl={{ pmwarden_ctl | dirname | dirname }}/systemctl' \
    watch-profile.yml "$@") >"$work/$log" 2>&1 || rc=$?
}
watching() { "$work/$1/bin/pmwarden-ctl" --windows-dir "$(windir_of "$1")" --json status |
  python3 -c 'import json, sys; sys.exit(0 if json.load(sys.stdin)["watchRunning"] is True else 1)'; }
unit_calls() { grep -v '^is-' "$work/$1/systemctl.log" || true; }
# An account to work as cannot be given to the service: refused before
# anything is written.
watch_play watch_user -e pmwarden_user=nobody
[ "$rc" != 0 ] && grep -qF "pmwarden_user is set, but the watch service works with the rights of the folder's owner alone" "$work/watch_user" ||
  { cat "$work/watch_user"; fail "the watch playbook took pmwarden_user (exit $rc)"; }
for h in "${hosts[@]}"; do [ ! -e "$work/$h/etc" ] || fail "$h: the refused run wrote $work/$h/etc"; done
watch_play watch_first
[ "$rc" = 0 ] || { cat "$work/watch_first"; fail "the watch playbook's first run failed (exit $rc)"; }
expect watch_first changed 1 "${hosts[@]}"
for h in "${hosts[@]}"; do
  [[ $(unit_calls "$h") == "enable --now pmwarden-watch@"*"-$h-win-WINDOWS.service" ]] ||
    fail "$h: the unit was not enabled and started once: $(unit_calls "$h")"
  watching "$h" || { cat "$work/$h"/units/*.out; fail "$h: no watch runs after the watch playbook"; }
  [ "$(stat -c '%U %a' "$work/$h/etc")" = "root 700" ] || fail "$h: the unit's folder is $(stat -c '%U %a' "$work/$h/etc")"
  [ "$(stat -c '%U %a' "$work/$h"/etc/*.password)" = "root 600" ] || fail "$h: the password file is not root's alone"
done
sed -i 's/^NoRun=1\r$/NoRun=0\r/' "$(windir_of h2)/PROGMAN.INI"
grep -qxF $'NoRun=0\r' "$(windir_of h2)/PROGMAN.INI" || fail "h2: the drift by hand did not take"
for _ in $(seq 100); do grep -qxF $'NoRun=1\r' "$(windir_of h2)/PROGMAN.INI" && break; sleep 0.1; done
grep -qxF $'NoRun=1\r' "$(windir_of h2)/PROGMAN.INI" || { cat "$work/h2"/units/*.out; fail "h2: its watch did not heal NoRun=0 within 10 s"; }
watch_play watch_second --diff
[ "$rc" = 0 ] || { cat "$work/watch_second"; fail "the watch playbook's second run failed (exit $rc)"; }
expect watch_second changed 0 "${hosts[@]}"
watch_play watch_absent -e pmwarden_watch_state=absent
[ "$rc" = 0 ] || { cat "$work/watch_absent"; fail "the watch playbook's absent run failed (exit $rc)"; }
expect watch_absent changed 1 "${hosts[@]}"
for h in "${hosts[@]}"; do
  [ "$(unit_calls "$h" | wc -l)" = 2 ] && [[ $(unit_calls "$h" | tail -n 1) == "disable --now pmwarden-watch@"* ]] ||
    fail "$h: the unit's calls were not enable --now, then disable --now: $(unit_calls "$h")"
  watching "$h" && fail "$h: a watch still runs after absent"
  [ -z "$(ls -A "$work/$h/etc")" ] || fail "$h: absent left $(ls -A "$work/$h/etc")"
done
grep -il 'labkey\|sesame' "$work"/watch_* && fail "the password is in the watch playbook's output"
echo "ssh fleet: the watch service set up on ${#hosts[@]} hosts, started once each, healing, unchanged on a second run, taken away"

# 10. The room report (room-report.yml) of the five hosts, h5 switched off
# (its link down, its shared connection left to the keep-alives): a row per
# host, h5's unreachable; its JSON row by row as the steps above left the
# hosts, with Games shown on h2, a heal on h1, a password refused on h4
# and a group title on h3 that is markup, a template and a C1 control; its
# page self-contained, escaped, and drawn by headless Chromium whole.
# Heals and refusals are counted from this step's start (the steps above
# refuse passwords of their own), a second after the last of theirs: the
# record's times are whole seconds.
for tool in chromium convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
cp "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/room-report.yml" "$work/lab/"
since=$(date -u -d "@$(( $(date +%s) + 1 ))" +%Y-%m-%dT%H:%M:%SZ)
sleep 1.1
rc=0
echo NOTTHEKEY | "$work/h4/bin/pmwarden-ctl" --windows-dir "$(windir_of h4)" --password-fd 0 lock Main \
  >/dev/null 2>&1 || rc=$?
[ "$rc" = 4 ] || fail "h4: a wrong password was not refused (exit $rc)"
# A heal: PROGMAN.INI made writable on h1 behind the password's back, put
# right by a watch of the profile it has.
"$work/h1/bin/pmwarden-ctl" --windows-dir "$(windir_of h1)" status --profile >"$work/h1/profile.ini"
chmod u+w "$(windir_of h1)/PROGMAN.INI"
"$work/h1/bin/pmwarden-ctl" --windows-dir "$(windir_of h1)" --password-fd 3 watch "$work/h1/profile.ini" \
  3<<<labkey >/dev/null 2>"$work/h1/watch.log" &
watch_pid=$!
heal_time=
for _ in $(seq 100); do
  heal_time=$("$work/h1/bin/pmwarden-ctl" --windows-dir "$(windir_of h1)" --json log |
    sed -n 's/^{"time": "\([^"]*\)", "event": "change", "program": "watch".*/\1/p' | tail -1)
  [ -n "$heal_time" ] && break
  sleep 0.1
done
kill "$watch_pid"
wait "$watch_pid" || true
left=$(ps -eo pid=,comm=,args= | awk -v dir="$(windir_of h1)" '$2 == "pmwarden-ctl" && index($0, dir)')
[ -z "$left" ] || fail "h1: a watch runs on after it was ended: $left"
[ -n "$heal_time" ] || { cat "$work/h1/watch.log" >&2; fail "h1: the watch healed nothing within 10 s"; }
# A title of h3's, in place of "Applications" (12 bytes, Windows-1252).
grp=$(windir_of h3)/APPLICAT.GRP
cp -p "$grp" "$work/h3/APPLICAT.GRP.saved"
python3 - "$grp" <<'TITLE'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = struct.unpack_from("<H", data, 22)[0]
assert data[at:at + 13] == b"Applications\0", data[at:at + 13]
data[at:at + 12] = b"<b>&{{7*7}}\x9d"
open(sys.argv[1], "wb").write(data)
TITLE
ctl_on h3 lock Group5
# The newest heal of each host, however long ago (step 9's watches healed
# too), as each host's record has it.
for h in h1 h2 h3 h4; do
  "$work/$h/bin/pmwarden-ctl" --windows-dir "$(windir_of "$h")" --json log |
    sed -n 's/^{"time": "\([^"]*\)", "event": "change", "program": "watch".*/\1/p' | tail -1 >"$work/$h/last_heal"
done
# Drift on h2, put back below.
ctl_on h2 unlock Games
link h5 down
rc=0
timed ansible-playbook -i inventory -e pmwarden_hosts=fleet -e "pmwarden_report_since=$since" room-report.yml \
  >"$work/report" 2>&1 || rc=$?
report_ms=$elapsed
link h5 up
[ "$rc" = 0 ] || { cat "$work/report"; fail "the room report failed with h5 off (exit $rc)"; }
for f in room-report.json room-report.html; do
  [ -s "$work/lab/$f" ] || { cat "$work/report"; fail "the room report wrote no $f beside the playbook"; }
done
python3 - "$work/lab/room-report.json" "$heal_time" "$(windir_of h1)" "$since" "$work" <<'ROWS' || { cat "$work/report"; fail "the room report's JSON is not as the hosts are"; }
import json, sys
report = json.load(open(sys.argv[1]))
heal_time, h1_dir, since, work = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
last = {h: open("%s/%s/last_heal" % (work, h)).read().strip() or None for h in ("h1", "h2", "h3", "h4")}
assert last["h1"] == heal_time, last
rows = report["hosts"]
assert [r["host"] for r in rows] == ["h1", "h2", "h3", "h4", "h5"], rows
assert rows[0]["windows_dir"] == h1_dir, rows[0]
assert report["since"] == since, report
read = dict(reachable=True, error=None, protection="on", password_set=True, findings=[], refused=0)
expected = {
    "h1": dict(read, locked=["Accessories", "Games"], drift_count=0, drift=[], heals=1,
               last_heal=heal_time, refused_passwords=0),
    "h2": dict(read, locked=["Accessories"], drift_count=1,
               drift=['"Games" (Group3) is shown; the profile locks it'], heals=0, last_heal=last["h2"],
               refused_passwords=0),
    "h3": dict(read, locked=["<b>&{{7*7}}\u009d", "Accessories", "Games"], drift_count=0, drift=[],
               heals=0, last_heal=last["h3"], refused_passwords=0),
    "h4": dict(read, locked=["Accessories", "Games"], drift_count=0, drift=[], heals=0,
               last_heal=last["h4"], refused_passwords=1),
    "h5": dict(reachable=False, locked=None, protection=None, password_set=None, drift_count=None,
               drift=[], findings=[], heals=None, last_heal=None, refused_passwords=None, refused=None),
}
for row in rows:
    want = expected[row["host"]]
    got = {k: (sorted(row[k]) if k == "locked" and row[k] else row[k]) for k in want}
    want = {k: (sorted(v) if k == "locked" and v else v) for k, v in want.items()}
    assert got == want, (row["host"], got, want)
assert rows[4]["error"], rows[4]
ROWS
html=$work/lab/room-report.html
grep -qiE '<script|<link|<img|<iframe|src=|https?:' "$html" && fail "the room report's page is not self-contained: $(grep -oiE '<script|<link|<img|<iframe|src=|https?:' "$html" | head -1)"
grep -qF '&lt;b&gt;&amp;{{7*7}}\x9d' "$html" || fail "h3's title is not in the page, escaped"
grep -qF '<b>&' "$html" && fail "h3's title reached the page unescaped"
grep -q $'\xc2\x9d' "$work/report" "$html" && fail "a C1 control reached the terminal or the page"
grep -qE '^ *"h5 +[^ ]+ +no ' "$work/report" || { cat "$work/report"; fail "the table printed has no row for h5 off"; }
grep -qE '^ *"h4 .* 1",?$' "$work/report" || { cat "$work/report"; fail "the table printed does not show h4's refused password"; }
png=$work/room-report.png
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --screenshot="$png" --window-size=1200,800 \
  "file://$html" >"$work/chromium.log" 2>&1 || { cat "$work/chromium.log"; fail "chromium did not draw the room report"; }
[ -s "$png" ] || { cat "$work/chromium.log"; fail "chromium made no picture of the room report"; }
# Kept where PMW_ROOM_REPORT_PNG says, to be looked at (the guide's picture).
[ -z "${PMW_ROOM_REPORT_PNG:-}" ] || cp "$png" "$PMW_ROOM_REPORT_PNG"
colours=$(convert "$png" -format '%k' info:)
[ "$colours" -ge 50 ] || fail "the room report's picture is blank or nearly ($colours colours)"
# Drawn whole: the page ends above the window's bottom and within its
# right edge, so the bottom strip and the right strip are empty.
for strip in 1200x40+0+760 16x800+1184+0; do
  sd=$(convert "$png" -crop "$strip" +repage -format '%[fx:standard_deviation]' info:)
  [ "$sd" = 0 ] || fail "the room report does not fit its window: the strip $strip of its picture is not empty"
done
# Limited to two hosts, without a profile, into a folder of its own: their
# rows alone, no drift looked for, nothing written beside the playbook.
install -d "$work/reports"
rm "$work/lab/room-report.json" "$work/lab/room-report.html"
rc=0
ansible-playbook -i inventory -e pmwarden_hosts=fleet --limit h2,h4 -e '{"pmwarden_profile": {}}' \
  -e "pmwarden_report_dir=$work/reports" room-report.yml >"$work/report-limited" 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat "$work/report-limited"; fail "the room report of h2 and h4 failed (exit $rc)"; }
[ ! -e "$work/lab/room-report.json" ] || fail "the room report wrote beside the playbook, not into pmwarden_report_dir"
python3 - "$work/reports/room-report.json" <<'ROWS' || { cat "$work/report-limited"; fail "the room report of h2 and h4 is not theirs alone"; }
import json, sys
report = json.load(open(sys.argv[1]))
rows = [(r["host"], r["reachable"], r["drift_count"], sorted(r["locked"])) for r in report["hosts"]]
assert rows == [("h2", True, None, ["Accessories"]), ("h4", True, None, ["Accessories", "Games"])], rows
assert report["profile"] == {}, report["profile"]
ROWS
grep -qF 'no profile (drift is not looked for)' "$work/reports/room-report.html" || fail "the page of a report without a profile does not say so"
# As it was, for whatever comes after.
ctl_on h2 lock Games
ctl_on h3 unlock Group5
cp -p "$work/h3/APPLICAT.GRP.saved" "$grp"

# 7. Everything the test started ends when it is told to: no process is
# left in a host's namespace (an sshd's session once outlived the test).
end_hosts
for ns in "${namespaces[@]}"; do
  left=$(ip netns pids "$ns")
  [ -z "$left" ] || { ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" >&2; fail "$ns: processes left after the hosts were ended"; }
done
for socket in "$work"/cp/*; do [ ! -S "$socket" ] || fail "an SSH master is still listening at $socket"; done

echo "timing: an unchanged run on ${#hosts[@]} hosts took ${piped_ms} ms with pipelining, ${unpiped_ms} ms without; with h4 switched off ${off_ms} ms"
echo "timing: the room report of ${#hosts[@]} hosts, one of them off, took ${report_ms} ms"
echo "ssh fleet: ${#hosts[@]} hosts over SSH: applied, unchanged, predicted, corrected, failed alone, misspelling refused, a host switched off given up, watched, reported"

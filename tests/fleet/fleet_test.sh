#!/usr/bin/env bash
# Follows docs/fleet.md on this machine: the collection installed with
# ansible-galaxy, the playbook and a vault in a folder of their own, two
# local installations (Ansible's local connection). Checks both results, a
# second run that changes nothing, and the refusals of the variables' checks
# before anything is written.
# Usage: fleet_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD
set -euo pipefail
# Nothing reads the tests' shared standard input, and ssh, which makes its
# descriptor non-blocking, cannot change it for the tests beside this one.
exec </dev/null
pmwarden=$1 ctl=$2 make_demo=$3 set_password=$4
here=$(cd "$(dirname "$0")" && pwd)
repo=$here/../..
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
install -d "$work/bin" "$work/lab"
cp "$pmwarden" "$ctl" "$work/bin/"
"$set_password" "$work/bin/pmwarden" LABKEY
one=$("$make_demo" "$work/one")
two=$("$make_demo" "$work/two")
export ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_HOME="$work/.ansible"

ansible-galaxy collection install -p "$work/collections" "$repo/ansible/ansible_collections/pmwarden/fleet" \
  >"$work/log" 2>&1 || { cat "$work/log"; fail "ansible-galaxy could not install the collection"; }
export ANSIBLE_COLLECTIONS_PATH=$work/collections
cp -r "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/lock-profile.yml" "$repo/ansible/ansible_collections/pmwarden/fleet/playbooks/vars" "$work/lab/"
cd "$work/lab"
echo "pmwarden_password: labkey" >vault.yml
echo "vault-secret" >"$work/vault-pass"
ansible-vault encrypt --vault-password-file "$work/vault-pass" vault.yml >/dev/null
cat >inventory <<INVENTORY
[lab]
localhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3 pmwarden_windows_dirs='["$one", "$two"]' pmwarden_ctl=$work/bin/pmwarden-ctl
INVENTORY
play() { ansible-playbook -i inventory --vault-password-file "$work/vault-pass" lock-profile.yml "$@"; }

# Refusals of the variables, before anything is written anywhere.
sha256sum "$one/PROGMAN.INI" "$two/PROGMAN.INI" >"$work/made"
cases=(
  "a misspelt key of the profile|unknown keys in pmwarden_profile: restrictons|-e {\"pmwarden_profile\":{\"locked\":[\"Games\"],\"restrictons\":{\"no_run\":true}}}"
  "a misspelt restriction|unknown keys in pmwarden_profile: restrictions.no_rum|-e {\"pmwarden_profile\":{\"restrictions\":{\"no_rum\":true}}}"
  "a misspelt variable|unknown variables pmwarden_windows_dir|-e {\"pmwarden_windows_dir\":[\"$one\"]}"
  "no Windows directory|no Windows directory is given|-e {\"pmwarden_windows_dirs\":[]}"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name says options <<<"$c"
  rc=0
  # shellcheck disable=SC2086
  play $options >"$work/log" 2>&1 || rc=$?
  [ "$rc" != 0 ] || { cat "$work/log"; fail "$name: the run succeeded"; }
  grep -qF -- "$says" "$work/log" || { cat "$work/log"; fail "$name: does not say \"$says\""; }
  sha256sum -c --quiet "$work/made" || fail "$name: a PROGMAN.INI was written"
  echo "ok: $name"
done

play >"$work/log" 2>&1 || { cat "$work/log"; fail "the playbook failed"; }
for windir in "$one" "$two"; do
  ini="$windir/PROGMAN.INI"
  for line in ';[PMWarden]Group2=C:\WINDOWS\ACCESSOR.GRP' ';[PMWarden]Group3=C:\WINDOWS\GAMES.GRP' \
    'NoRun=1' 'NoFileMenu=1' 'EditLevel=4' 'Order= 6 5 4 1'; do
    grep -qxF "$line"$'\r' "$ini" || { cat "$ini" >&2; fail "$ini lacks: $line"; }
  done
  [ "$(stat -c %a "$ini")" = 444 ] || fail "$ini is not write-protected"
done
grep -q 'changed=1 ' "$work/log" || { cat "$work/log"; fail "the first run did not report its change"; }
# A second run changes nothing.
play >"$work/log2" 2>&1 || { cat "$work/log2"; fail "the second run failed"; }
grep -q 'changed=0 ' "$work/log2" || { cat "$work/log2"; fail "the second run changed something"; }
echo "fleet: the profile reached both installations"

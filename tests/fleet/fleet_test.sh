#!/usr/bin/env bash
# Runs the fleet playbook of docs/ against two local Windows installations
# (Ansible's local connection), the password from a vault file, and checks
# both results. Usage: fleet_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO SET-PASSWORD
set -euo pipefail
pmwarden=$1 ctl=$2 make_demo=$3 set_password=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl" "$work/bin/"
"$set_password" "$work/bin/pmwarden" LABKEY
one=$("$make_demo" "$work/one")
two=$("$make_demo" "$work/two")

echo "pmwarden_password: labkey" >"$work/vault.yml"
echo "vault-secret" >"$work/vault-pass"
ansible-vault encrypt --vault-password-file "$work/vault-pass" "$work/vault.yml" >/dev/null
cp "$here/../../docs/fleet/lock-profile.yml" "$work/"
cat >"$work/inventory" <<INVENTORY
[lab]
localhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3 windows_dirs='["$one", "$two"]' pmwarden_ctl=$work/bin/pmwarden-ctl
INVENTORY
ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_HOME="$work/.ansible" \
  ansible-playbook -i "$work/inventory" --vault-password-file "$work/vault-pass" \
  "$work/lock-profile.yml" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }

for windir in "$one" "$two"; do
  ini="$windir/PROGMAN.INI"
  for line in ';[PMWarden]Group2=C:\WINDOWS\ACCESSOR.GRP' ';[PMWarden]Group3=C:\WINDOWS\GAMES.GRP' \
    'NoRun=1' 'NoFileMenu=1' 'EditLevel=4' 'Order= 6 5 4 1'; do
    grep -qxF "$line"$'\r' "$ini" || { echo "$ini lacks: $line" >&2; cat "$ini" >&2; exit 1; }
  done
  [ "$(stat -c %a "$ini")" = 444 ] || { echo "$ini is not write-protected" >&2; exit 1; }
done
# A second run changes nothing.
ANSIBLE_NOCOLOR=1 ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_HOME="$work/.ansible" \
  ansible-playbook -i "$work/inventory" --vault-password-file "$work/vault-pass" \
  "$work/lock-profile.yml" >"$work/log2" 2>&1 || { cat "$work/log2"; exit 1; }
grep -q 'changed=0' "$work/log2" || { cat "$work/log2"; exit 1; }
echo "fleet: the profile reached both installations"

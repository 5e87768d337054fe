#!/usr/bin/env bash
# ansible-lint on the pmwarden.fleet collection (its playbooks, galaxy.yml,
# meta), offline, in the production profile: what Ansible users are told
# of a collection's content before they trust it.
set -euo pipefail
exec </dev/null
here=$(cd "$(dirname "$0")" && pwd)
collection=$here/../../ansible/ansible_collections/pmwarden/fleet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ansible-lint writes a cache into the folder it lints: a copy keeps the
# source tree clean, under a HOME of this run's own.
mkdir -p "$work/ansible_collections/pmwarden/fleet" "$work/home"
cp -a "$collection/." "$work/ansible_collections/pmwarden/fleet/"
rm -rf "$work/ansible_collections/pmwarden/fleet/tests/output"
cd "$work/ansible_collections/pmwarden/fleet"
rc=0
HOME=$work/home ANSIBLE_COLLECTIONS_PATH=$work ANSIBLE_NOCOLOR=1 NO_COLOR=1 \
  ansible-lint --offline --nocolor -p --profile production >"$work/log" 2>&1 || rc=$?
if [ "$rc" != 0 ] || ! grep -q 'Passed with production profile: 0 failure(s), 0 warning(s)' "$work/log"; then
  cat "$work/log" >&2
  echo "FAIL: ansible-lint finds fault with the collection (exit $rc)" >&2
  exit 1
fi
linted=$(sed -n 's/.* on \([0-9]*\) files\./\1/p' "$work/log")
[ "${linted:-0}" -gt 0 ] || { cat "$work/log" >&2; echo "FAIL: ansible-lint linted no file" >&2; exit 1; }
echo "ansible-lint: the collection passes the production profile ($linted files)"

#!/usr/bin/env bash
# ansible-test's sanity tests on the pmwarden.fleet collection, offline.
# ansible-test gives each of most tests a virtual environment that it fills
# with pip from the Python package index, which this project cannot reach;
# here each such environment is made from the system's Python with its
# site packages instead (Debian's pylint, pycodestyle, yamllint,
# voluptuous, PyYAML, Jinja2), under a HOME of this run's own, so that
# ansible-test runs its own checks with Debian's tools.
# Usage: ansible_sanity.sh [TEST...]   (default: every test ansible-test has)
set -euo pipefail
# Nothing reads the tests' shared standard input, and ssh, which makes its
# descriptor non-blocking, cannot change it for the tests beside this one.
exec </dev/null
here=$(cd "$(dirname "$0")" && pwd)
collection=$here/../../ansible/ansible_collections/pmwarden/fleet
python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
tests=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ansible-test wants the collection under ansible_collections/NAMESPACE/NAME
# and writes its results into it: a copy keeps the source tree clean.
mkdir -p "$work/ansible_collections/pmwarden/fleet"
cp -a "$collection/." "$work/ansible_collections/pmwarden/fleet/"
cd "$work/ansible_collections/pmwarden/fleet"
export HOME=$work/home ANSIBLE_NOCOLOR=1
mkdir -p "$HOME"
[ ${#tests[@]} -gt 0 ] || mapfile -t tests < <(ansible-test sanity --list-tests </dev/null)
[ ${#tests[@]} -gt 0 ] || { echo "FAIL: ansible-test lists no sanity test" >&2; exit 1; }

# Its standard input from /dev/null: ansible-test refuses to run on a
# descriptor left non-blocking by whatever started the tests.
run() { ansible-test sanity --color no --python "$version" --python-interpreter "$python" --test "$1" </dev/null >"$work/log" 2>&1; }
failed=()
for t in "${tests[@]}"; do
  # Each environment ansible-test wants, made once from the system's Python:
  # import wants one for the modules and another for the other plugins (the
  # report's filters), asked for one after the other.
  made=()
  while :; do
    rc=0
    run "$t" || rc=$?
    venv=$(sed -n 's/^FATAL: Python [0-9.]* at "\(.*\)\/bin\/python" does not have pip available.*/\1/p' "$work/log")
    [ "$rc" != 0 ] && [ -n "$venv" ] || break
    case " ${made[*]} " in *" $venv "*) break;; esac
    made+=("$venv")
    rm -rf "$venv"
    "$python" -m venv --system-site-packages --without-pip "$venv"
    echo '[]' >"$venv/meta.install.json"
    "$venv/bin/python" -c 'import yaml; print("true" if yaml.__with_libyaml__ else "false")' >"$venv/meta.yaml.json"
    touch "$venv/marker.txt"
  done
  if [ "$rc" = 0 ] && ! grep -q 'Skipping sanity test' "$work/log"; then
    echo "ok: $t"
  else
    cat "$work/log" >&2
    echo "FAIL: sanity test $t (exit $rc)" >&2
    failed+=("$t")
  fi
done
[ ${#failed[@]} = 0 ] || { echo "ansible-test sanity failed: ${failed[*]}" >&2; exit 1; }
echo "ansible-test sanity: ${#tests[@]} tests passed"

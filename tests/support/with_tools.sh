#!/usr/bin/env bash
# Runs a test that needs programs beyond the build: each NEED is a program
# looked for on PATH, or, as PATH|WHY, a file that the build makes only
# when a program was found at configure time. With one missing the test
# cannot run, and says so: under scripts/test.sh (PMW_ALL_TOOLS=1), which
# installs every tool first, that is a failure; elsewhere the test is
# skipped (exit 77, ctest's SKIP_RETURN_CODE), never silently absent.
# Usage: with_tools.sh NEED... -- COMMAND [ARGUMENT...]
set -uo pipefail
missing=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    *\|*) [ -e "${1%%|*}" ] || missing+=("$(basename "${1%%|*}") (${1#*|})") ;;
    *) command -v "$1" >/dev/null 2>&1 || missing+=("$1") ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "with_tools.sh: no command after --" >&2; exit 2; }
shift
if [ ${#missing[@]} -gt 0 ]; then
  list=$(printf ', %s' "${missing[@]}")
  reason="not run: missing ${list#, }; bash scripts/install-deps.sh installs every tool"
  if [ "${PMW_ALL_TOOLS:-}" = 1 ]; then
    echo "FAIL: $reason" >&2
    exit 1
  fi
  echo "SKIPPED: $reason"
  exit 77
fi
exec "$@"

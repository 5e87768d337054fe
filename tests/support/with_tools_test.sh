#!/usr/bin/env bash
# with_tools.sh: a missing tool skips the test (exit 77) with the reason,
# fails it under scripts/test.sh (PMW_ALL_TOOLS=1), and with every tool
# there the test runs and its exit status is the result.
# Usage: with_tools_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run ALL-TOOLS NEED... -- COMMAND...: sets $status, $out and $err.
run() {
  local all=$1
  shift
  if [ "$all" = 1 ]; then
    PMW_ALL_TOOLS=1 bash "$here/with_tools.sh" "$@" >"$work/out" 2>"$work/err"
  else
    env -u PMW_ALL_TOOLS bash "$here/with_tools.sh" "$@" >"$work/out" 2>"$work/err"
  fi
  status=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
}
expect() {  # expect WHAT STATUS OUT ERR
  [ "$status" = "$2" ] || fail "$1: exit $status, not $2 (out: '$out', err: '$err')"
  [ "$out" = "$3" ] || fail "$1: said '$out', not '$3'"
  [ "$err" = "$4" ] || fail "$1: said on standard error '$err', not '$4'"
}

hint="bash scripts/install-deps.sh installs every tool"
run 0 pmw-no-such-tool -- touch "$work/ran"
expect "a missing program, elsewhere" 77 \
  "SKIPPED: not run: missing pmw-no-such-tool; $hint" ""
[ ! -e "$work/ran" ] || fail "the test ran without its tool"

run 1 pmw-no-such-tool -- touch "$work/ran"
expect "a missing program, under scripts/test.sh" 1 \
  "" "FAIL: not run: missing pmw-no-such-tool; $hint"
[ ! -e "$work/ran" ] || fail "the test ran without its tool"

run 0 bash "$work/helper.exe|not built: the cross compiler was not found" pmw-no-such-tool -- true
expect "a file the build did not make, and a program" 77 \
  "SKIPPED: not run: missing helper.exe (not built: the cross compiler was not found), pmw-no-such-tool; $hint" ""

touch "$work/helper.exe"
run 1 bash "$work/helper.exe|not built" -- sh -c 'echo ran; echo said >&2; exit 3'
expect "every tool there: the test itself" 3 "ran" "said"

run 0 bash
expect "no command" 2 "" "with_tools.sh: no command after --"
echo "with_tools.sh: all cases passed"

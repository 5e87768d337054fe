#!/bin/bash
# pmwarden-ctl(1) is found by what it does: its NAME line, as apropos and
# whatis read it (lexgrog parses it as mandb does), and the page renders
# with man -l without a warning.
# Usage: manual_name_test.sh PMWARDEN-CTL.1
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
page=$1
for tool in lexgrog man col; do
  command -v "$tool" >/dev/null || fail "$tool is missing (man-db, bsdextrautils; scripts/install-deps.sh installs them)"
done
whatis=$(lexgrog "$page") || fail "lexgrog finds no NAME line in $page: $whatis"
want='"pmwarden-ctl - lock Program Manager groups from scripts"'
[ "$whatis" = "$page: $want" ] || fail "apropos would read $whatis, not $want"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed: $warnings"
[ -z "$warnings" ] || fail "man -l $page warns: $warnings"
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
grep -qx '       pmwarden-ctl - lock Program Manager groups from scripts' <<<"$rendered" ||
  fail "the rendered page has no such NAME line: $(head -5 <<<"$rendered")"
echo "pmwarden-ctl(1): apropos finds it by what it does; man -l renders it cleanly"

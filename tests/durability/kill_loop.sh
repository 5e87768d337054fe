#!/usr/bin/env bash
# Kills a program that saves a large PROGMAN.INI over and over with SIGKILL
# at random moments. After every kill the file must be byte for byte one of
# the two contents; after the next clean save no temporary file may be left.
# Usage: kill_loop.sh SAVE-LOOP KILLS [BYTES]
set -euo pipefail
helper=$1
kills=$2
bytes=${3:-2000000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ini="$dir/PROGMAN.INI"
"$helper" "$ini" "$bytes" --once
mixed=0
leftovers=0
for i in $(seq "$kills"); do
  "$helper" "$ini" "$bytes" &
  pid=$!
  # Between 0 and 60 ms: before, during and after saves of a 2 MB file.
  sleep "0.0$(printf '%02d' $((RANDOM % 60)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if ! cmp -s "$ini" "$ini.a" && ! cmp -s "$ini" "$ini.b"; then
    echo "kill $i: PROGMAN.INI is neither content ($(stat -c %s "$ini") bytes)" >&2
    mixed=$((mixed + 1))
  fi
  # A kill in the middle of a save leaves its temporary file; the next
  # start's first save removes it.
  if [ -n "$(find "$dir" -name '.PROGMAN.INI.pmw*' -print -quit)" ]; then leftovers=$((leftovers + 1)); fi
done
"$helper" "$ini" "$bytes" --once
after=$(find "$dir" -name '.PROGMAN.INI.pmw*' | wc -l)
echo "kills: $kills, PROGMAN.INI neither content: $mixed, kills that left a temporary file: $leftovers, temporary files after the next clean save: $after"
[ "$mixed" = 0 ] && [ "$after" = 0 ]

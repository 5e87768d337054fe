#!/usr/bin/env bash
# The built pmwarden as a user meets it: on Windows directories from the
# fixture generator, under an X server, driven by real X input (xdotool),
# with the files checked byte for byte afterwards.
# Usage: end_to_end.sh PMWARDEN MAKE-DEMO   (DISPLAY must name an X server)
set -euo pipefail
program=$1
make_demo=$2
: "${DISPLAY:?end_to_end.sh needs an X server, for example under xvfb-run -a}"

work=$(mktemp -d /tmp/pmw-e2e.XXXXXX)
running=""
cleanup() {
  [ -n "$running" ] && kill "$running" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/stderr" ]; then
    echo "pmwarden's standard error:" >&2
    cat "$work/stderr" >&2
  fi
  xdotool search --onlyvisible --name "" getwindowname %@ 2>/dev/null | sed 's/^/window: /' >&2 || true
  import -window root "/tmp/pmw-e2e-failure.png" 2>/dev/null &&
    echo "screen at the failure: /tmp/pmw-e2e-failure.png" >&2
  exit 1
}
step() { echo "--- $*"; }

# A Windows installation of the demo under $1, with the program installed
# beside its group as $1/PMWARDEN/pmwarden (its own settings record).
install_demo() {
  "$make_demo" "$1" >/dev/null
  cp "$program" "$1/PMWARDEN/pmwarden"
  cp "$(dirname "$program")/PMWARDEN.HLP" "$1/PMWARDEN/"
}

# The id of the visible window with exactly this title, once it is there
# and has the keyboard focus: a person types only into a window that has
# it, and keys sent earlier, on a loaded machine, go elsewhere.
wait_window() {
  local title=$1 id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window \"$title\""
  # Without a window manager nothing hands the focus back to a window when
  # a dialog over it closes: after a while it is given to it, as a person
  # would click into it.
  for attempt in $(seq 160); do
    if [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$id" ]; then
      sleep 0.2  # let it run its activation
      echo "$id"
      return 0
    fi
    [ "$attempt" = 40 ] && xdotool windowfocus "$id" 2>/dev/null
    sleep 0.05
  done
  fail "the window \"$title\" never took the keyboard focus"
}

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.1; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.1; }
type_text() { xdotool type --delay 30 "$1"; sleep 0.1; }

# Starts pmwarden in the background; its standard error goes to $work/stderr.
start() {
  "$@" 2>"$work/stderr" &
  running=$!
}
# Waits for the started program to end and checks its exit code.
expect_exit() {
  local want=$1 rc
  for _ in $(seq 150); do
    kill -0 "$running" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$running" 2>/dev/null && fail "pmwarden is still running"
  set +e
  wait "$running"
  rc=$?
  set -e
  running=""
  [ "$rc" = "$want" ] || { cat "$work/stderr" >&2; fail "exit code $rc, expected $want"; }
}

root="$work/c"
install_demo "$root"
windir="$root/WINDOWS"
pmw="$root/PMWARDEN/pmwarden"
cat >"$work/restart.sh" <<SCRIPT
#!/bin/sh
echo "Windows restarted" > "$work/restarted"
SCRIPT
chmod +x "$work/restart.sh"
# The account's configuration (a remembered Windows directory) is the
# test's own, never the one of whoever runs it.
export WINDIR="$windir" PMWARDEN_RESTART_COMMAND="$work/restart.sh" XDG_CONFIG_HOME="$work/config"

step "set a password through Change Password"
record_before=$(tail -c 512 "$pmw" | md5sum)
start "$pmw"
intro=$(wait_window "PMWarden")
key Return
editor=$(wait_window "PMWarden Program Manager Security")
click "$editor" 68 8            # the Password menu
sleep 0.3
key Down Return                 # Change Password
wait_window "Change Password" >/dev/null
type_text SECRET
key Tab
type_text SECRTE                # mistyped: "Passwords do not match"
key Return
wait_window "Error" >/dev/null
key Return                      # Retry: both typed again, from the first
wait_window "Change Password" >/dev/null
type_text SECRET
key Tab
type_text SECRET
key Return
editor=$(wait_window "PMWarden Program Manager Security")
key Escape                      # Cancel: back to the intro window
intro=$(wait_window "PMWarden")
key Escape                      # Exit
expect_exit 0
[ "$(tail -c 512 "$pmw" | md5sum)" != "$record_before" ] || fail "the settings record did not change"
grep -q SECRET "$pmw" && fail "the password is stored in the clear"

step "the typical run: password, lock two groups, Disable RUN and Full Restrictions by their access keys, Write Protect, OK, Restart Windows"
start "$pmw"
intro=$(wait_window "PMWarden")
key Return
wait_window "Password " >/dev/null
type_text secret
key Return
editor=$(wait_window "PMWarden Program Manager Security")
click "$editor" 40 51           # Accessories
xdotool keydown ctrl
click "$editor" 40 67           # Applications, added to the selection
xdotool keyup ctrl
click "$editor" 316 94          # > : to "Groups to lock"
key alt+r                       # Disable RUN, by its access key
key alt+o                       # Full Restrictions, by its access key
click "$editor" 297 397         # Write Protect PROGMAN.INI
click "$editor" 42 383          # OK
wait_window "Start PMWarden locks " >/dev/null
key Return                      # Restart Windows
expect_exit 0
[ -f "$work/restarted" ] || fail "the restart command did not run"
printf '%s\r\n' "[Settings]" "Window=60 28 565 388 1" "SaveSettings=0" "MinOnRun=0" \
  "AutoArrange=1" "Order= 6 4 1" "" "[Groups]" 'Group1=C:\WINDOWS\MAIN.GRP' \
  'Group6=C:\PMWARDEN\PMWARDEN.GRP' 'Group4=C:\WINDOWS\STARTUP.GRP' \
  ';[PMWarden]Group2=C:\WINDOWS\ACCESSOR.GRP' ';[PMWarden]Group5=C:\WINDOWS\APPLICAT.GRP' \
  ';[PMWarden]Group3=C:\WINDOWS\GAMES.GRP' "" "[Restrictions]" "NoRun=1" "EditLevel=4" \
  "NoClose=0" "NoSaveSettings=0" "NoFileMenu=0" >"$work/expected.ini"
cmp "$windir/PROGMAN.INI" "$work/expected.ini" || {
  diff <(cat -A "$work/expected.ini") <(cat -A "$windir/PROGMAN.INI") >&2 || true
  fail "PROGMAN.INI is not as expected"
}
[ "$(stat -c %a "$windir/PROGMAN.INI")" = 444 ] || fail "PROGMAN.INI is not read-only"
patched=$(dd if="$windir/PROGMAN.EXE" bs=1 skip=$((107 * 512 + 250)) count=71 2>/dev/null)
[ "$patched" = "Press [ENTER] or click on the OK button to start.                      " ] ||
  fail "PROGMAN.EXE does not carry the harmless text: '$patched'"

step "Cancel drops the edits: lock Accessories, Disable RUN, Escape; the editor opens again on the file"
cancelled="$work/cancelled"
install_demo "$cancelled"
WINDIR="$cancelled/WINDOWS" start "$cancelled/PMWARDEN/pmwarden"
wait_window "PMWarden" >/dev/null
key Return
editor=$(wait_window "PMWarden Program Manager Security")
click "$editor" 40 51           # Accessories
click "$editor" 316 94          # > : to "Groups to lock"
click "$editor" 25 270          # Disable RUN
key Escape                      # Cancel
wait_window "PMWarden" >/dev/null
key Return
wait_window "PMWarden Program Manager Security" >/dev/null
key Return                      # OK, at once
wait_window "Start PMWarden locks " >/dev/null
key Escape                      # Cancel Restart
wait_window "PMWarden" >/dev/null
key Escape                      # Exit
expect_exit 0
grep -q 'ACCESSOR' "$cancelled/WINDOWS/PROGMAN.INI" || fail "Accessories is gone from PROGMAN.INI"
grep -q 'PMWarden\]Group2=' "$cancelled/WINDOWS/PROGMAN.INI" &&
  fail "OK after Cancel locked Accessories, which Cancel had dropped"
grep -q $'^NoRun=0\r$' "$cancelled/WINDOWS/PROGMAN.INI" ||
  fail "OK after Cancel wrote Disable RUN, which Cancel had dropped: $(grep NoRun "$cancelled/WINDOWS/PROGMAN.INI")"

step "the lock editor made larger (xdotool windowsize): its lists grow, Cancel follows to its corner"
grown="$work/grown"
install_demo "$grown"
WINDIR="$grown/WINDOWS" start "$grown/PMWARDEN/pmwarden"
wait_window "PMWarden" >/dev/null
key Return
editor=$(wait_window "PMWarden Program Manager Security")
# The white pixels of one column of the window, from a picture of it:
# down the empty rows of a list they are the list's height.
white_in_column() {
  import -window "$1" "$work/editor.png" || fail "cannot take a picture of the lock editor"
  convert "$work/editor.png" -crop "1x10000+$2+0" +repage -fill black +opaque white -fill white -opaque white \
    -format '%[fx:round(mean*h)]' info:
}
size_of() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: //p'; }
small=$(size_of "$editor")
small_height=${small#*x}
left_before=$(white_in_column "$editor" 150)
[ "$left_before" -gt 150 ] || fail "the list 'Groups to use' is not where it stood: $left_before white pixels down it"
# From the screen's corner, so that grown it is still all on the screen.
xdotool windowmove "$editor" 0 0
xdotool windowsize "$editor" 900 700
for _ in $(seq 50); do [ "$(size_of "$editor")" = 900x700 ] && break; sleep 0.1; done
[ "$(size_of "$editor")" = 900x700 ] || fail "the lock editor did not grow: $(size_of "$editor"), was $small"
sleep 0.5  # drawn at its new size
grow=$((700 - small_height))
left_after=$(white_in_column "$editor" 150)
right_after=$(white_in_column "$editor" 700)
[ "$left_after" -ge $((left_before + grow - 4)) ] ||
  fail "the list 'Groups to use' did not grow with the window: $left_before, then $left_after white pixels down it (grown by $grow)"
[ "$right_after" -ge $((left_before + grow - 4)) ] ||
  fail "the list 'Groups to lock' did not grow with the window: $right_after white pixels down it"
click "$editor" 128 $((383 + grow))   # Cancel, at its new place
wait_window "PMWarden" >/dev/null
key Escape                      # Exit
expect_exit 0
echo "lists grown from $left_before to $left_after (left) and $right_after (right) pixels high in a window of $small made 900x700"

step "the launcher: a wrong password three times starts nothing"
start "$pmw" touch "$work/launched"
for attempt in 1 2 3; do
  wait_window "Password " >/dev/null
  type_text wrong
  key Return
  wait_window "Error" >/dev/null
  key Return                    # Retry
done
expect_exit 1                   # nothing started
sleep 0.5
[ ! -e "$work/launched" ] || fail "the launcher started the program without the password"

step "the launcher: after a wrong password and Retry, the right one typed as it comes starts the program"
start "$pmw" touch "$work/launched after retry"
wait_window "Password " >/dev/null
type_text wrong
key Return
wait_window "Error" >/dev/null
key Return                      # Retry
wait_window "Password " >/dev/null
type_text secret                # not added to the wrong one
key Return
expect_exit 0
for _ in $(seq 50); do [ -e "$work/launched after retry" ] && break; sleep 0.1; done
[ -e "$work/launched after retry" ] || fail "the right password after a wrong one did not start the program"

step "the launcher: the right password starts the program, an argument with a blank whole"
start "$pmw" touch "$work/launched with blank"
wait_window "Password " >/dev/null
type_text secret
key Return
expect_exit 0
for _ in $(seq 50); do [ -e "$work/launched with blank" ] && break; sleep 0.1; done
[ -e "$work/launched with blank" ] || fail "the launched program did not get its argument whole"
[ ! -e "$work/launched" ] || fail "the argument was split at its blank"

step "PROGMAN.INI missing: the box, and standard error says where it looked"
mkdir "$work/empty"
WINDIR="$work/empty" start "$pmw"
wait_window "Error" >/dev/null
key Return                      # Abort
wait_window "Error" >/dev/null  # which file was tried, and how to mend WINDIR
key Return
expect_exit 1
grep -q "cannot read $work/empty/PROGMAN.INI: there is no such file" "$work/stderr" ||
  fail "standard error does not name the file: $(cat "$work/stderr")"
grep -q "WINDIR=" "$work/stderr" || fail "standard error does not say how to set WINDIR"

step "started from the menu: no WINDIR, in a folder without PROGMAN.INI; a folder refused, then the Windows directory typed and taken, and taken again at the next start"
menu_home="$work/menu-home"
mkdir "$menu_home"
from_menu() {
  start bash -c 'cd "$1" && exec env -u WINDIR -u WINEPREFIX HOME="$1" "$2"' from-menu "$menu_home" "$pmw"
}
from_menu
wait_window "Error" >/dev/null
key Return                      # Abort: the box of old
wait_window "Confirm" >/dev/null
key Return                      # Yes: choose the Windows directory
chooser=$(wait_window "Choose the Windows directory")
type_text "$work/empty"
key Return
wait_window "Error" >/dev/null  # it holds no PROGMAN.INI
key Return
chooser=$(wait_window "Choose the Windows directory")
key ctrl+a
type_text "$windir"
key Return
wait_window "PMWarden" >/dev/null
key Escape                      # Exit
expect_exit 0
grep -qx "WindowsDirectory=$windir" "$work/config/pmwarden/pmwarden.conf" ||
  fail "the chosen folder is not remembered: $(cat "$work/config/pmwarden/pmwarden.conf" 2>&1)"
[ "$(stat -c %a "$work/config/pmwarden/pmwarden.conf")" = 600 ] || fail "the configuration file is not 0600"
from_menu
wait_window "PMWarden" >/dev/null   # no box: the remembered folder is taken
key Escape
expect_exit 0
rm -rf "$work/config"

step "the record of an earlier version is carried over"
old="$work/old"
install_demo "$old"
{ printf 'old program'; tail -c 512 "$pmw"; } >"$old/PMWARDEN/PMWARDEN.OLD"
start "$old/PMWARDEN/pmwarden"
wait_window "Information" >/dev/null
key Return
expect_exit 0
[ "$(tail -c 512 "$old/PMWARDEN/pmwarden" | md5sum)" = "$(tail -c 512 "$pmw" | md5sum)" ] ||
  fail "the record was not carried over"
[ ! -e "$old/PMWARDEN/PMWARDEN.OLD" ] || fail "PMWARDEN.OLD is still there"
WINDIR="$old/WINDOWS" start "$old/PMWARDEN/pmwarden"
wait_window "PMWarden" >/dev/null
key Return
wait_window "Password " >/dev/null   # the carried password is asked for
key Escape
expect_exit 0

echo "end-to-end: all runs passed"

#!/bin/bash
# progman_shows.sh C-FOLDER [D-FOLDER]
#
# Which program groups does a real Program Manager show for this Windows
# installation?  C-FOLDER is its drive C: (with WINDOWS/ holding PROGMAN.INI
# and the .GRP files), D-FOLDER, when given, its drive D:.  The script runs
# Wine's own Program Manager (Wine 8.0's progman.exe with its group-window
# bug fixed, see fix-progman.py and NOTES.md) in a throwaway Wine prefix on a
# private Xvfb display and prints the titles of the group windows it shows
# (visible, normal or minimised), one per line, sorted.
#
# Message boxes that Program Manager pops up while loading (e.g. "cannot
# read group file") are reported on stderr and answered with their default
# button, as a user pressing Enter would, so loading can go on.
#
# Exit status: 0 groups printed; 1 usage/setup error; 2 Program Manager's
# main window never appeared (or it died); 3 Program Manager stopped
# answering messages while loading (hung) -- the groups shown so far are
# still printed.
#
# Environment:
#   SHOT=FILE.png     also save a screenshot of the display
#   TREE=FILE.tsv     also save the final window tree (bin/wintree.exe TSV)
#   PMW_TIMEOUT=30    seconds to wait for the main window
#   PMW_TEMPLATE=/tmp/pmw-wine-template   cached fresh prefix (made once)
#   PMW_KEEP=1        keep the throwaway prefix (path printed on stderr)
#   PMW_WINE_BIN=DIR  where pmpoke.exe and wintree.exe are (built from src/)
set -u -o pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TEMPLATE=${PMW_TEMPLATE:-/tmp/pmw-wine-template}
TIMEOUT=${PMW_TIMEOUT:-30}
SETTLE_TIMEOUT=30        # seconds for all groups to load after the window
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

say() { echo "progman-shows: $*" >&2; }
die() { say "$2"; exit "$1"; }

[ $# -ge 1 ] && [ $# -le 2 ] || die 1 "usage: progman_shows.sh C-FOLDER [D-FOLDER]"
DRIVE_C=$1 DRIVE_D=${2:-}
BIN=${PMW_WINE_BIN:-$HERE/bin}
SRC=$(find "$DRIVE_C" -maxdepth 1 -iname windows -type d | head -n 1)
[ -n "$SRC" ] || die 1 "$DRIVE_C has no WINDOWS folder"
command -v wine >/dev/null || die 1 "wine not installed (apt-get install wine64)"
command -v Xvfb >/dev/null || die 1 "Xvfb not installed (apt-get install xvfb)"
compgen -G "$SRC/[Pp][Rr][Oo][Gg][Mm][Aa][Nn].[Ii][Nn][Ii]" >/dev/null ||
    die 1 "no PROGMAN.INI in $SRC"

# --- template prefix: wineboot once, then copy -------------------------------
make_template() {
    exec 9>"$TEMPLATE.lock"
    flock 9
    if [ ! -f "$TEMPLATE/.pmw-ready" ]; then
        say "creating template prefix $TEMPLATE (once)"
        local t
        t=$(mktemp -d "$TEMPLATE.new.XXXXXX") || exit 1
        mkdir -p "$t.tmp"
        if ! (unset DISPLAY; export TMPDIR=$t.tmp WINEPREFIX=$t
              wine wineboot -i >"$t.log" 2>&1 && "$WINESERVER" -w); then
            say "wineboot failed, see $t.log"
            exit 1
        fi
        rm -rf "$t.log" "$t.tmp" "$t/wineserver"
        # caption buttons are Marlett glyphs; without it they show as "0 1 r"
        cp /usr/share/wine/fonts/marlett.ttf "$t/drive_c/windows/Fonts/" 2>/dev/null
        touch "$t/.pmw-ready"
        rm -rf "$TEMPLATE"
        mv "$t" "$TEMPLATE"
    fi
    exec 9>&-
}

PFX='' XVFB_PID='' PM_PID=
cleanup() {
    local rc=$?
    [ -n "$PM_PID" ] && kill "$PM_PID" 2>/dev/null
    if [ -n "$PFX" ]; then
        WINEPREFIX=$PFX "$WINESERVER" -k >/dev/null 2>&1
        WINEPREFIX=$PFX "$WINESERVER" -w >/dev/null 2>&1
    fi
    [ -n "$PM_PID" ] && wait "$PM_PID" 2>/dev/null
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    if [ -n "$PFX" ]; then
        rm -rf "$PFX.tmp" "$PFX.displayfd"
        if [ "${PMW_KEEP:-0}" = 1 ]; then say "kept prefix $PFX"
        else rm -rf "$PFX"; fi
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

make_template
PFX=$(mktemp -d /tmp/pmw-run.XXXXXX) || exit 1
cp -a "$TEMPLATE/." "$PFX/" || die 1 "cannot copy template prefix"
rm -f "$PFX/wineserver" "$PFX/.pmw-ready"
# Debian's wine puts its server socket dir (wine-XXXXXX) under $TMPDIR
mkdir -p "$PFX.tmp" && export TMPDIR=$PFX.tmp
WIN=$PFX/drive_c/windows
# C:\WINDOWS\X.GRP resolves to drive_c/windows/X.GRP (Wine ignores case);
# a bare X.GRP is opened relative to the current directory, which is set to
# C:\WINDOWS below, as Program Manager ran from there.
n=0
for f in "$SRC"/*; do
    [ -f "$f" ] || continue
    case "${f##*/}" in
        [Pp][Rr][Oo][Gg][Mm][Aa][Nn].[Ii][Nn][Ii] | *.[Gg][Rr][Pp] | *.[Gg][Rr])
            cp -p "$f" "$WIN/" && n=$((n + 1)) ;;
    esac
done
# The other folders of drive C: (a PMWARDEN group beside WINDOWS), and D:.
for d in "$DRIVE_C"/*/; do
    [ "$(basename "$d")" = "$(basename "$SRC")" ] && continue
    cp -a "$d" "$PFX/drive_c/" || die 1 "cannot copy $d"
done
if [ -n "$DRIVE_D" ]; then
    mkdir -p "$PFX/drive_d" && cp -a "$DRIVE_D/." "$PFX/drive_d/" &&
        ln -sfn ../drive_d "$PFX/dosdevices/d:" || die 1 "cannot make drive D:"
fi
mkdir -p "$WIN/pmw"
python3 "$HERE/fix_progman.py" "$WIN/pmw/progman.exe" >/dev/null || exit 1

# --- X server on a free display ----------------------------------------------
: >"$PFX.displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$PFX.displayfd" >"$PFX/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
    grep -q '[0-9]' "$PFX.displayfd" && break
    kill -0 "$XVFB_PID" 2>/dev/null || die 1 "Xvfb failed: $(cat "$PFX/xvfb.log")"
    sleep 0.1
done
DNUM=$(tr -dc 0-9 <"$PFX.displayfd")
[ -n "$DNUM" ] || die 1 "Xvfb did not report a display"
export DISPLAY=:$DNUM WINEPREFIX=$PFX

# --- Program Manager ------------------------------------------------------------
# Start the prefix's wineserver first: two wine processes that start it at
# once (progman and the first wintree poll) can end up with different
# server dirs, and one of them then fails with "chdir to ... server-...".
"$WINESERVER" -p || die 1 "wineserver did not start"
for _ in $(seq 100); do
    compgen -G "$TMPDIR/wine-*/server-*/socket" >/dev/null && break
    sleep 0.05
done
T0=$SECONDS R0=$EPOCHREALTIME
( cd "$WIN" && exec wine 'C:\windows\pmw\progman.exe' ) >"$PFX/progman.log" 2>&1 &
PM_PID=$!

elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
tree() { wine "$BIN/wintree.exe" 2>/dev/null | tr -d '\r'; }
poke() { wine "$BIN/pmpoke.exe" "$@" 2>/dev/null | tr -d '\r'; }

PMW_PID=  # Windows pid of progman, from its main window
while :; do
    PMW_PID=$(tree | awk -F'\t' '$1 == 0 && $4 == "PMMain" && $6 == "shown=1" {print $3; exit}')
    [ -n "$PMW_PID" ] && break
    kill -0 "$PM_PID" 2>/dev/null ||
        die 2 "Program Manager exited before showing its window: $(tail -3 "$PFX/progman.log")"
    [ $((SECONDS - T0)) -ge "$TIMEOUT" ] &&
        die 2 "Program Manager's main window did not appear within ${TIMEOUT}s"
    sleep 0.2
done

# Loading is over when progman answers messages and no message box is up,
# twice in a row.  (Its group loading runs before its message loop; a
# message box it shows meanwhile has its own loop, so "answers" alone is not
# enough.)
state=loading busy=0 clean=0 T1=$SECONDS R1=$EPOCHREALTIME
while [ $((SECONDS - T1)) -lt $SETTLE_TIMEOUT ]; do
    boxes=$(poke press "$PMW_PID")
    if [ -n "$boxes" ]; then
        while IFS= read -r box; do say "message box $box"; done <<<"$boxes"
        busy=0 clean=0
        sleep 0.3
        continue
    fi
    poke ping PMMain >/dev/null
    case $? in
        0) busy=0 clean=$((clean + 1))
           [ $clean -ge 2 ] && { state='done'; break; }
           sleep 0.2 ;;
        2) busy=$((busy + 1)) clean=0
           [ $busy -ge 3 ] && { state=hung; break; } ;;
        *) die 2 "Program Manager's main window went away" ;;
    esac
done

TREE_TSV=$(tree)
[ -n "${TREE:-}" ] && printf '%s\n' "$TREE_TSV" >"$TREE"
if [ -n "${SHOT:-}" ]; then
    # tile the group windows (they all open at their saved spot) so that the
    # picture shows each of them; the list above was taken before this
    [ "$state" = 'done' ] && poke tile PMMain && sleep 0.5
    import -display "$DISPLAY" -window root "$SHOT" || say "screenshot failed"
fi
printf '%s\n' "$TREE_TSV" | awk -F'\t' -v p="$PMW_PID" '
    $4 == "PMGroup" && $3 == p && $6 == "shown=1" { print $9 }' | LC_ALL=C sort
printf '%s\n' "$TREE_TSV" | awk -F'\t' -v p="$PMW_PID" '
    $4 == "PMGroup" && $3 == p && $6 != "shown=1" { print $9 }' |
    while IFS= read -r t; do say "group window \"$t\" exists but is hidden"; done
say "$n file(s) copied; main window after $(elapsed "$R0" "$R1")s, done after $(elapsed "$R0" "$EPOCHREALTIME")s"
case $state in
    done) exit 0 ;;
    hung) say "Program Manager stopped answering messages while loading groups (hung)"
          exit 3 ;;
    *)    say "Program Manager was still loading after ${SETTLE_TIMEOUT}s"
          exit 3 ;;
esac

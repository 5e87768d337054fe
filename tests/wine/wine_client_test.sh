#!/usr/bin/env bash
# Wine's Program Manager, the one real client that runs here, on what
# PMWarden writes: PROGMAN.INI as Program Manager writes it and as people
# and installers leave it, each changed through the lock editor's apply
# and through pmwarden-ctl, then loaded by Wine's Program Manager (its 8.0
# bug mended by fix_progman.py) in a copy of one Wine prefix made for the
# run. Each case checks the group windows shown, that Program Manager kept
# answering, and that it raised no message box. Cases run in parallel.
# Usage: wine_client_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO EDITOR-APPLY WINE-BIN
set -euo pipefail
pmwarden=$1 ctl_built=$2 make_demo=$3 editor_apply=$4 wine_bin=$5
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh installs it)"
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
install -d "$work/bin"
cp "$pmwarden" "$ctl_built" "$work/bin/"
export PMW_TEMPLATE=$work/template PMW_WINE_BIN=$wine_bin

# The installations: the demo's PROGMAN.INI, changed as each case says.
variant() {
  local name=$1 ini=$2
  case $name in
    as-written) ;;
    blank-before-equals) sed -i 's/^\(\(;\[PMWarden\]\)\?Group[0-9]*\)=/\1 = /' "$ini" ;;
    # Blanks before a group's key too: still its group, its number kept.
    blanks-around-key) sed -i 's/^\(;\[PMWarden\]\)\?\(Group[0-9]*\)=/\1  \2  = /' "$ini" ;;
    # One line so, as a hand edit leaves it: Program Manager loads Main
    # from it, so its number must stay in Order=.
    indented-group1) sed -i 's/^Group1=/  Group1  = /' "$ini" ;;
    # Headers with blanks around them or their names: the same sections.
    blanks-around-headers) sed -i 's/^\[Settings\]/[Settings] /; s/^\[Groups\]/ [ Groups ]/;
                                   s/^\[Restrictions\]/\t[Restrictions]/' "$ini" ;;
    # Group01 is no group Program Manager loads (it looks up "Group1"):
    # its number must leave Order=, or Program Manager waits for it.
    group-zero-one) sed -i 's/^Group1=/Group01=/' "$ini" ;;
    lower-case) sed -i 's/^Group/group/; s/^;\[PMWarden\]Group/;[PMWarden]group/; s/^Order=/order=/;
                        s/^\[Groups\]/[groups]/; s/\\WINDOWS\\/\\windows\\/; s/\.GRP/.grp/' "$ini" ;;
    extra-blanks-in-order) sed -i 's/^Order=.*/Order=  6   5 4  2   1 \r/' "$ini" ;;
    order-without-group) sed -i 's/^Order=.*/Order= 6 5 4 2 1 9\r/' "$ini" ;;
    no-order) sed -i '/^Order=/d' "$ini" ;;
    second-drive) sed -i 's/C:\\WINDOWS\\STARTUP.GRP/D:\\STARTUP.GRP/' "$ini" ;;
  esac
}

shown_before="Accessories Applications Main PMWarden StartUp"
cases=(
  # variant               change  groups shown after the change
  "as-written             lock    Applications Main PMWarden StartUp"
  "as-written             unlock  Accessories Applications Games Main PMWarden StartUp"
  "blank-before-equals    lock    Applications Main PMWarden StartUp"
  "blank-before-equals    unlock  Accessories Applications Games Main PMWarden StartUp"
  "blanks-around-key      lock    Applications Main PMWarden StartUp"
  "blanks-around-key      unlock  Accessories Applications Games Main PMWarden StartUp"
  "indented-group1        lock    Applications Main PMWarden StartUp"
  "indented-group1        unlock  Accessories Applications Games Main PMWarden StartUp"
  "blanks-around-headers  lock    Applications Main PMWarden StartUp"
  "blanks-around-headers  unlock  Accessories Applications Games Main PMWarden StartUp"
  "group-zero-one         lock    Applications PMWarden StartUp"
  "group-zero-one         unlock  Accessories Applications Games PMWarden StartUp"
  "lower-case             lock    Applications Main PMWarden StartUp"
  "lower-case             unlock  Accessories Applications Games Main PMWarden StartUp"
  "extra-blanks-in-order  lock    Applications Main PMWarden StartUp"
  "extra-blanks-in-order  unlock  Accessories Applications Games Main PMWarden StartUp"
  "order-without-group    lock    Applications Main PMWarden StartUp"
  "order-without-group    unlock  Accessories Applications Games Main PMWarden StartUp"
  "no-order               lock    -"
  "no-order               unlock  -"
  "second-drive           lock    Applications Main PMWarden StartUp"
  "second-drive           unlock  Accessories Applications Games Main PMWarden StartUp"
)

# One case with one writer: the installation made, changed, then shown.
# lock: Accessories locked, NoRun=1, the protection on (three writes);
# unlock: Games unlocked.
run_case() {
  local id=$1 name=$2 change=$3 writer=$4 dir=$work/$1
  local root windir drives
  root=$dir/c
  windir=$("$make_demo" "$root")
  mkdir -p "$dir/d"
  if [ "$name" = second-drive ]; then mv "$windir/STARTUP.GRP" "$dir/d/"; fi
  variant "$name" "$windir/PROGMAN.INI"
  drives="C=$root;D=$dir/d"
  {
    if [ "$writer" = companion ]; then
      ctl() { "$work/bin/pmwarden-ctl" --windows-dir "$windir" --drives "$drives" "$@" >/dev/null; }
      if [ "$change" = lock ]; then ctl lock Accessories && ctl restrict NoRun=1 && ctl protect on
      else ctl unlock Games; fi
    else
      apply() { PMWARDEN_DRIVES=$drives "$editor_apply" "$windir" "$@"; }
      if [ "$change" = lock ]; then apply lock Accessories && apply restrict NoRun=1 && apply protect on
      else apply unlock Games; fi
    fi
  } 2>"$dir.write" || { echo "write failed" >>"$dir.write"; return 0; }
  local rc=0
  bash "$here/progman_shows.sh" "$root" "$dir/d" >"$dir.out" 2>"$dir.err" || rc=$?
  echo "$rc" >"$dir.rc"
}

jobs_max=$(nproc 2>/dev/null || echo 2)
# The prefix is made once, before the cases start.
mkdir -p "$work/warmup" && root=$work/warmup/c && "$make_demo" "$root" >/dev/null &&
  bash "$here/progman_shows.sh" "$root" >/dev/null 2>"$work/warmup.err" ||
  { cat "$work/warmup.err"; fail "Wine's Program Manager did not run"; }
n=0
for c in "${cases[@]}"; do
  read -r name change _ <<<"$c"
  for writer in editor companion; do
    n=$((n + 1))
    run_case "case$n" "$name" "$change" "$writer" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  done
done
wait

failed=0 n=0
for c in "${cases[@]}"; do
  read -r name change expected <<<"$c"
  [ "$expected" = - ] && expected=""
  for writer in editor companion; do
    n=$((n + 1))
    what="$name, $change through the $writer"
    if [ -s "$work/case$n.write" ]; then
      echo "FAIL: $what: the write failed: $(cat "$work/case$n.write")" >&2; failed=1; continue
    fi
    rc=$(cat "$work/case$n.rc" 2>/dev/null || echo none)
    shown=$(tr '\n' ' ' <"$work/case$n.out" | sed 's/ $//')
    boxes=$(grep 'message box' "$work/case$n.err" || true)
    if [ "$rc" != 0 ]; then
      echo "FAIL: $what: Program Manager did not keep answering (exit $rc): $(tail -2 "$work/case$n.err")" >&2
      failed=1
    elif [ "$shown" != "$expected" ]; then
      echo "FAIL: $what: shows \"$shown\", expected \"$expected\"" >&2; failed=1
    elif [ -n "$boxes" ]; then
      echo "FAIL: $what: $boxes" >&2; failed=1
    else
      echo "ok: $what: $([ -n "$shown" ] && echo "$shown" || echo "no group")"
    fi
  done
done
[ "$failed" = 0 ] || fail "Wine's Program Manager did not take what PMWarden wrote"
echo "Wine's Program Manager: $n cases, each shown as expected"

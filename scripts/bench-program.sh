#!/usr/bin/env bash
# Measures the real programs against floors built the same way (the same
# CMake project and flags), each row a ratio of medians, program and floor
# alternating in one run so both see the same machine:
#   start to the intro window mapped, and peak memory there, against the
#     smallest Qt 6 dialog (bench/minimal_dialog.cpp);
#   start to the lock editor shown, 40 and 5,000 groups, against that
#     dialog reading every group file once first (bench/editor_floor.cpp),
#     both reached the same way: the first window, Return, the second;
#   pmwarden-ctl status, check and lock (half of 5,000 groups) against a
#     process that reads each file once, plus for lock the two durable
#     writes (bench/ctl_floor.cpp);
#   OK in the editor to PROGMAN.INI saved and protected, against the three
#     durable writes it needs (pmw_bench, the pair randomly interleaved).
# Times are taken by bench/window_clock.cpp: from the program's start to
# its window mapped, waited for by X events, or to its end; peak memory is
# its ru_maxrss (as /usr/bin/time -f %M). Runs under its own Xvfb when
# there is no display.
# Usage: bash scripts/bench-program.sh [RUNS]   (default $RUNS, else 15)
#   PMW_BUILD_DIR   the build (default build-release, built in Release)
#   LOCK_COUNT      the groups to lock of the 5,000 (default 2500)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-${RUNS:-15}}
build=${PMW_BUILD_DIR:-build-release}
if [ -z "${PMW_BENCH_INNER:-}" ]; then
  bash scripts/install-deps.sh
  PMW_BUILD_DIR=$build bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DPMW_BUILD_BENCHMARKS=ON \
    -DPMW_BUILD_WINDOWS=ON
  if [ -z "${DISPLAY:-}" ]; then
    exec env PMW_BENCH_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
  fi
fi
case $runs in '' | *[!0-9]* | 0) echo "RUNS must be a positive number" >&2; exit 2 ;; esac
lock_count=${LOCK_COUNT:-2500}
clock=$build/bench/pmw-window-clock
unset QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# Qt warns on every start without it; both programs get the same one.
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
log=$work/stderr.log

# An installation with the programs beside its PMWarden group, as installed.
make_windows() {
  local dir=$1
  shift
  "$build/tests/fixtures/pmw-make-demo" "$@" "$dir" >/dev/null
  cp "$build/src/pmwarden" "$build/src/pmwarden-ctl" "$build/src/PMWARDEN.HLP" "$dir/PMWARDEN/"
}
make_windows "$work/demo"
make_windows "$work/g40" --groups 40
make_windows "$work/g5000" --groups 5000
cp "$work/g5000/WINDOWS/PROGMAN.INI" "$work/g5000.ini"

# One timed run: appends "MILLISECONDS... RSS-KIB STATUS" to $1. A run
# that fails is told and tried once more (a loaded X server can turn a
# program away); a second failure ends the measuring.
timed() {
  local out=$1
  shift
  local what="$*"
  "$clock" "$@" >>"$out" 2>>"$log" && return 0
  echo "a run failed, tried again: ${what:0:200}" >&2
  "$clock" "$@" >>"$out" 2>>"$log" && return 0
  echo "a run failed twice: ${what:0:300}" >&2
  tail -n 20 "$log" >&2
  exit 1
}

# Before each lock, and each floor's, the installation as it was made, on
# the disk: neither pays for the other's writes.
reset_g5000() {
  rm -rf "$work/g5000/WINDOWS/PMWARDEN.BAK" "$work/g5000/WINDOWS/PMWARDEN.LCK"
  cp "$work/g5000.ini" "$work/g5000/WINDOWS/PROGMAN.INI"
  sync
}

# pair NAME SETUP PROGRAM-CLOCK-ARGS :: FLOOR-CLOCK-ARGS: one warm-up of
# each, then $runs (or $pair_runs) timed runs of each, alternating which goes first; SETUP
# runs before every one, untimed.
pair() {
  local name=$1 setup=$2
  shift 2
  local program=() floor=()
  while [ "$1" != "::" ]; do program+=("$1"); shift; done
  shift
  floor=("$@")
  : >"$work/$name.program" && : >"$work/$name.floor"
  $setup && timed /dev/null "${program[@]}"
  $setup && timed /dev/null "${floor[@]}"
  for r in $(seq "${pair_runs:-$runs}"); do
    if [ $((r % 2)) = 1 ]; then
      $setup && timed "$work/$name.program" "${program[@]}"
      $setup && timed "$work/$name.floor" "${floor[@]}"
    else
      $setup && timed "$work/$name.floor" "${floor[@]}"
      $setup && timed "$work/$name.program" "${program[@]}"
    fi
  done
}

# Every exit status in column $2 of $1 is one of the rest.
expect_status() {
  local file=$1 column=$2
  shift 2
  local bad
  bad=$(awk -v c="$column" -v ok=" $* " 'index(ok, " " $c " ") == 0' "$file")
  if [ -n "$bad" ]; then
    echo "unexpected exit status in $file: $bad" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

echo "Machine: $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(df -T "$work" | awk 'NR == 2 {print $2}') under $work, $runs runs per row ($((runs * 6)) for the start)"
started=$(date +%s)

export WINDIR=$work/demo/WINDOWS
# Starts are short and their goal the tightest: six times the runs.
intro_runs=$((runs * 6))
pair_runs=$intro_runs pair intro true \
  --window PMWarden -- "$work/demo/PMWARDEN/pmwarden" :: \
  --window Minimal -- "$build/bench/pmw-minimal-dialog"
expect_status "$work/intro.program" 3 0
expect_status "$work/intro.floor" 3 0
# The floor against itself, measured the same way: how far two medians of
# one program lie apart on this machine now.
pair_runs=$intro_runs pair self true \
  --window Minimal -- "$build/bench/pmw-minimal-dialog" :: \
  --window Minimal -- "$build/bench/pmw-minimal-dialog"

for n in 40 5000; do
  export WINDIR=$work/g$n/WINDOWS
  pair "editor$n" true \
    --window PMWarden --key Return --window "PMWarden Program Manager Security" -- \
    "$work/g$n/PMWARDEN/pmwarden" :: \
    --window Floor --key Return --window "Floor editor" -- "$build/bench/pmw-editor-floor" "$WINDIR"
  expect_status "$work/editor$n.program" 4 0
  expect_status "$work/editor$n.floor" 4 0
done

export WINDIR=$work/g5000/WINDOWS
ctl=$work/g5000/PMWARDEN/pmwarden-ctl
pair status true -- "$ctl" status :: -- "$build/bench/pmw-ctl-floor" "$WINDIR"
expect_status "$work/status.program" 3 0
expect_status "$work/status.floor" 3 0
pair check true -- "$ctl" check :: -- "$build/bench/pmw-ctl-floor" "$WINDIR"
expect_status "$work/check.program" 3 0 3  # 3: findings (no Order= line, no password)
expect_status "$work/check.floor" 3 0

# lock takes its groups by title: "Lock 1" to "Lock K" (pmw-make-demo
# --groups). A command that refuses so many is told, and the most it takes
# is measured instead.
lock_row="lock $lock_count of 5,000"
lock_note=""
mapfile -t titles < <(seq -f 'Lock %g' "$lock_count")
reset_g5000
set +e
"$ctl" lock "${titles[@]}" >/dev/null 2>"$work/lock-try"
rc=$?
set -e
if [ "$rc" = 2 ]; then
  echo "pmwarden-ctl lock refuses $lock_count titles: $(head -n 1 "$work/lock-try")" >&2
  lock_note="(*) pmwarden-ctl lock refused $lock_count titles (\"$(head -n 1 "$work/lock-try")\"): the 1,000 it takes were measured."
  lock_count=1000
  lock_row="lock 1,000 of 5,000 (*)"
  mapfile -t titles < <(seq -f 'Lock %g' "$lock_count")
elif [ "$rc" != 0 ]; then
  echo "pmwarden-ctl lock failed ($rc):" >&2
  cat "$work/lock-try" >&2
  exit 1
fi
pair lock reset_g5000 -- "$ctl" lock "${titles[@]}" :: -- \
  "$build/bench/pmw-ctl-floor" --lock "$lock_count" "$WINDIR"
expect_status "$work/lock.program" 3 0
expect_status "$work/lock.floor" 3 0
reset_g5000
"$ctl" lock "${titles[@]}" >/dev/null
locked=$(grep -c '^;\[PMWarden\]Group' "$WINDIR/PROGMAN.INI" || true)
[ "$locked" = "$lock_count" ] || { echo "lock locked $locked groups, not $lock_count" >&2; exit 1; }

# The companion reads group files on up to four threads, its floor on one:
# the same three pairs again, both held to one core, tell what the work
# itself costs.
core=$(($(nproc) - 1))
one_core=("$(command -v taskset)" -c "$core")
pair status1 true -- "${one_core[@]}" "$ctl" status :: -- "${one_core[@]}" "$build/bench/pmw-ctl-floor" "$WINDIR"
pair check1 true -- "${one_core[@]}" "$ctl" check :: -- "${one_core[@]}" "$build/bench/pmw-ctl-floor" "$WINDIR"
pair lock1 reset_g5000 -- "${one_core[@]}" "$ctl" lock "${titles[@]}" :: -- \
  "${one_core[@]}" "$build/bench/pmw-ctl-floor" --lock "$lock_count" "$WINDIR"
for name in status1 check1 lock1; do
  expect_status "$work/$name.program" 3 0 3
  expect_status "$work/$name.floor" 3 0
done

# OK: the apply and its floor in one process, in turn at every iteration
# (the table's row); then as two benchmarks whose repetitions run in random
# order (a cross-check).
ok_seconds=$(awk -v r="$runs" 'BEGIN {print r * 0.2}')
"$build/bench/pmw_bench" --benchmark_filter='^BM_OkAndFloorInTurn(/|$)' \
  --benchmark_min_time="$ok_seconds" --benchmark_format=csv 2>>"$log" >"$work/turn.csv"
"$build/bench/pmw_bench" --benchmark_filter='^BM_(ApplySettingsProtected|ThreeDurableWritesFloor)(/|$)' \
  --benchmark_enable_random_interleaving=true --benchmark_repetitions="$((runs * 2))" \
  --benchmark_min_time=0.05 --benchmark_format=csv 2>>"$log" >"$work/apply.csv"
grep '^"BM_ApplySettingsProtected/real_time",' "$work/apply.csv" | cut -d, -f3 >"$work/ok.program"
grep '^"BM_ThreeDurableWritesFloor/real_time",' "$work/apply.csv" | cut -d, -f3 >"$work/ok.floor"
# The in-turn counters, by their header names: "median min max" in µs of
# ok_ or floor_, and the number of pairs.
turn() {
  awk -F, -v which="$1" 'NR == 1 {for (i = 1; i <= NF; i++) {gsub(/"/, "", $i); col[$i] = i}}
    NR == 2 {if (which == "pairs") print $col["iterations"];
             else print $col[which "_median_us"], $col[which "_min_us"], $col[which "_max_us"]}' "$work/turn.csv"
}
if grep -q ',true,' "$work/apply.csv" "$work/turn.csv" || [ ! -s "$work/ok.program" ] ||
  [ ! -s "$work/ok.floor" ] || [ -z "$(turn ok)" ]; then
  echo "the OK benchmarks failed:" >&2
  cat "$work/turn.csv" "$work/apply.csv" >&2
  exit 1
fi

# "median min max" of column $2 of $1, scaled by $3.
stats() {
  cut -d' ' -f"$2" "$1" | sort -g | awk -v s="$3" '{v[NR] = $1 * s}
    END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR]}'
}

# row MEASURE UNIT DIGITS GOAL "PROGRAM-STATS" "FLOOR-STATS"
row() {
  awk -v what="$1" -v unit="$2" -v d="$3" -v goal="$4" -v p="$5" -v f="$6" 'BEGIN {
    split(p, a, " "); split(f, b, " "); r = a[1] / b[1]
    fmt = "%." d "f %s (%." d "f-%." d "f)"
    printf "| %-44s | %-26s | %-26s | %5.2fx | <= %.2fx | %-7s |\n", what,
      sprintf(fmt, a[1], unit, a[2], a[3]), sprintf(fmt, b[1], unit, b[2], b[3]), r, goal,
      r <= goal ? "met" : "not met"
  }'
}
dashes() { printf -- "-%.0s" $(seq "$1"); }

echo
echo "Medians of $runs interleaved runs each ($intro_runs for the start and its memory; min-max); ratio = program median / floor median"
printf "| %-44s | %-26s | %-26s | %-6s | %-8s | %-7s |\n" Measure PMWarden Floor Ratio Goal ""
printf "|%s|%s|%s|%s|%s|%s|\n" "$(dashes 46)" "$(dashes 28)" "$(dashes 28)" "$(dashes 8)" "$(dashes 10)" \
  "$(dashes 9)"
mb=0.0009765625
row "start to intro window mapped" ms 1 1.05 "$(stats "$work/intro.program" 1 1)" \
  "$(stats "$work/intro.floor" 1 1)"
row "peak memory at the intro window" MB 1 1.10 "$(stats "$work/intro.program" 2 $mb)" \
  "$(stats "$work/intro.floor" 2 $mb)"
for n in 40 5000; do
  row "start to lock editor shown, $n groups" ms 1 1.3 "$(stats "$work/editor$n.program" 2 1)" \
    "$(stats "$work/editor$n.floor" 2 1)"
done
row "pmwarden-ctl status, 5,000 groups" ms 1 1.5 "$(stats "$work/status.program" 1 1)" \
  "$(stats "$work/status.floor" 1 1)"
row "pmwarden-ctl check, 5,000 groups" ms 1 1.5 "$(stats "$work/check.program" 1 1)" \
  "$(stats "$work/check.floor" 1 1)"
row "pmwarden-ctl $lock_row" ms 1 1.5 "$(stats "$work/lock.program" 1 1)" \
  "$(stats "$work/lock.floor" 1 1)"
row "OK, saved and protected ($(turn pairs) in turn)" ms 2 1.2 \
  "$(turn ok | awk '{print $1 / 1000, $2 / 1000, $3 / 1000}')" \
  "$(turn floor | awk '{print $1 / 1000, $2 / 1000, $3 / 1000}')"
echo
[ -n "$lock_note" ] && echo "$lock_note"
echo "OK as two benchmarks, $((runs * 2)) repetitions each in random order: $(stats "$work/ok.program" 1 0.001 |
  awk '{printf "%.2f ms (%.2f-%.2f)", $1, $2, $3}') / $(stats "$work/ok.floor" 1 0.001 |
  awk '{printf "%.2f ms (%.2f-%.2f)", $1, $2, $3}') = $(paste <(stats "$work/ok.program" 1 1) \
  <(stats "$work/ok.floor" 1 1) | awk '{printf "%.2fx", $1 / $4}') (a cross-check: each repetition's mean)."
median_of() { stats "$1" "$2" "$3" | awk '{printf "%.1f", $1}'; }
for n in 40 5000; do
  echo "Lock editor, $n groups: PMWarden / floor medians, to the first window (intro / Floor)" \
    "$(median_of "$work/editor$n.program" 1 1) / $(median_of "$work/editor$n.floor" 1 1) ms," \
    "peak memory $(median_of "$work/editor$n.program" 3 $mb) / $(median_of "$work/editor$n.floor" 3 $mb) MB."
done
ratio_of() { paste <(stats "$work/$1.program" 1 1) <(stats "$work/$1.floor" 1 1) | awk '{printf "%.2fx", $1 / $4}'; }
echo "The companion on one core (taskset -c $core, program and floor alike; it reads group files on up to"
echo "four threads, the floor on one): status $(ratio_of status1), check $(ratio_of check1)," \
  "lock $(ratio_of lock1) ($(median_of "$work/lock1.program" 1 1) / $(median_of "$work/lock1.floor" 1 1) ms)."
echo "The start's floor against itself, $intro_runs runs each the same way: $(ratio_of self) (the measure's own noise)."
echo "Floors: the intro's is pmw-minimal-dialog; the lock editor's pmw-editor-floor (reads each group"
echo "file, shows its first window; Return, its second: the same synthetic key and second window as"
echo "PMWarden's route, nothing subtracted); the companion's pmw-ctl-floor; OK's the three durable"
echo "writes with six fsyncs, each iteration beside one OK in the same process (BM_OkAndFloorInTurn)."
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg); $(($(date +%s) - started)) s measuring."
load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" -v n="$(nproc)" 'BEGIN {exit !(l > n / 2)}'; then
  echo "The machine was busy (load $load on $(nproc) cores): the figures, OK's and lock's disk times most, are unsteady."
fi

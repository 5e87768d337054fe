#!/usr/bin/env bash
# pmwarden-ctl watch, measured on real files:
#   from a change to PROGMAN.INI (NoRun=1 turned 0, the file made
#     writable) to the file healed (NoRun=1 again, read-only), over RUNS
#     changes a second apart: median, quartiles, least and most;
#   the wake-ups of a watch with nothing to do over IDLE seconds: its
#     context switches (voluntary and not, /proc/PID/status) and its CPU
#     time (/proc/PID/stat), which are 0 when it only waits.
# Usage: bash bench/watch_bench.sh [RUNS [IDLE]]   (default 50 and 60)
#   PMW_BUILD_DIR   the build (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50} idle=${2:-60}
build=${PMW_BUILD_DIR:-build}
for n in "$runs" "$idle"; do
  case $n in '' | *[!0-9]* | 0) echo "RUNS and IDLE must be positive numbers" >&2; exit 2 ;; esac
done
work=$(mktemp -d)
watcher=
trap '[ -z "$watcher" ] || kill "$watcher" 2>/dev/null; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
install -d "$work/bin"
cp "$build/src/pmwarden" "$build/src/pmwarden-ctl" "$work/bin/"
windir=$("$build/tests/fixtures/pmw-make-demo" "$work/demo")
printf '[PMWarden]\nWriteProtect=1\n[Locked]\nGames\n[Restrictions]\nNoRun=1\n' >"$work/lab.profile"
: >"$work/password"
chmod 600 "$work/password"
"$work/bin/pmwarden-ctl" --windows-dir "$windir" --password-file "$work/password" watch "$work/lab.profile" \
  >"$work/out" 2>"$work/err" &
watcher=$!
for _ in $(seq 200); do grep -q '^NoRun=1' "$windir/PROGMAN.INI" && break; sleep 0.05; done

python3 - "$windir/PROGMAN.INI" "$runs" "$watcher" "$idle" <<'PY'
import os, statistics, sys, time
ini, runs, pid, idle = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])

def healed():
    try:
        with open(ini, 'rb') as f:
            text = f.read()
        return b'\nNoRun=1' in text and os.stat(ini).st_mode & 0o222 == 0
    except OSError:
        return False

times = []
for _ in range(runs):
    time.sleep(1)
    os.chmod(ini, 0o644)
    with open(ini, 'rb') as f:
        text = f.read()
    start = time.monotonic()
    with open(ini, 'wb') as f:
        f.write(text.replace(b'\nNoRun=1', b'\nNoRun=0'))
    while not healed():
        if time.monotonic() - start > 5:
            sys.exit('FAIL: a change not healed within 5 seconds')
        time.sleep(0.0005)
    times.append((time.monotonic() - start) * 1000)
q = statistics.quantiles(times, n=4)
print(f'heal after a change, {runs} changes: median {statistics.median(times):.1f} ms, '
      f'quartiles {q[0]:.1f}-{q[2]:.1f} ms, least {min(times):.1f} ms, most {max(times):.1f} ms')

def counts():
    switches = {}
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key in ('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches'):
                switches[key] = int(value)
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return switches, int(fields[11]) + int(fields[12])  # utime + stime, in ticks

time.sleep(2)
before, cpu0 = counts()
time.sleep(idle)
after, cpu1 = counts()
print(f'idle for {idle} s: {after["voluntary_ctxt_switches"] - before["voluntary_ctxt_switches"]} voluntary and '
      f'{after["nonvoluntary_ctxt_switches"] - before["nonvoluntary_ctxt_switches"]} involuntary context switches, '
      f'{cpu1 - cpu0} ticks of CPU time')
PY
heals=$(grep -c 'watch: healed' "$work/err" || true)
echo "heals recorded: $heals (the start's and one a change)"

#!/usr/bin/env bash
# Kills pmwarden-ctl with SIGKILL at its system calls (strace's fault
# injection: the Nth call of a given system call) while it changes a
# write-protected installation: lock, restrict, restore (named and not)
# and an apply that also turns the protection off; and while it protects
# one that is not. PROGMAN.EXE is read-only, as a careful owner leaves it.
# After each kill PROGMAN.INI and PROGMAN.EXE are each the file before or
# the file after, byte for byte; the protection is as before or as asked,
# or half and then told by check as a change that was cut off. The same
# command run again succeeds and leaves the installation as asked, with
# PROGMAN.EXE read-only as before, no temporary file of ours and no
# record of a change left.
#
# By default every call that writes, renames, removes, syncs or changes a
# mode is killed at, and a sample of the others, so that the test stays
# within a few minutes on two cores. PMW_KILL_EVERY_CALL=1 kills at every
# system call of every command (about 2,000 runs).
#
# Usage: protection_kill_test.sh PMWARDEN PMWARDEN-CTL MAKE-DEMO
set -euo pipefail

# A missing strace: a failure under scripts/test.sh, which installs every
# tool; a skip (77) with the reason elsewhere.
missing_tool() {
  if [ "${PMW_ALL_TOOLS:-}" = 1 ]; then
    echo "FAIL: $*" >&2
    exit 1
  fi
  echo "SKIP: $*" >&2
  exit 77
}

if [ "${1:-}" != --point ]; then
  pmwarden=$1 ctl_built=$2 make_demo=$3
  command -v strace >/dev/null || missing_tool "strace is not installed (Debian package strace)"
  strace -o /dev/null true 2>/dev/null ||
    missing_tool "strace cannot trace here: $(strace -o /dev/null true 2>&1 | head -1)"

  work=$(mktemp -d)
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  install -d "$work/bin" "$work/ref" "$work/runs"
  cp "$pmwarden" "$ctl_built" "$work/bin/"
  ctl="$work/bin/pmwarden-ctl"

  # The installation every run starts from: protected, with a backup that
  # differs from PROGMAN.INI (Main locked since), and a read-only
  # PROGMAN.EXE, which the patch must leave so; and the same unprotected.
  windir=$("$make_demo" "$work/template/demo")
  chmod 444 "$windir/PROGMAN.EXE"
  "$ctl" --windows-dir "$windir" protect on >/dev/null
  backup=$("$ctl" --windows-dir "$windir" backup)
  backup=${backup#Kept PMWARDEN.BAK/}
  "$ctl" --windows-dir "$windir" lock Main >/dev/null
  windows=${windir#"$work/template/"}
  cp -a "$work/template" "$work/template-off"
  "$ctl" --windows-dir "$work/template-off/$windows" protect off >/dev/null
  cat >"$work/off.profile" <<'EOF'
[PMWarden]
Exclusive=1
WriteProtect=0

[Locked]
Games
Accessories
EOF

  # name|arguments|protection before (the template: template or
  # template-off)|protection asked
  commands=("lock|lock Accessories|on|on"
            "restrict|restrict NoRun=1 EditLevel=3|on|on"
            "restore|restore $backup|on|on"
            "restore-nameless|restore|on|on"
            "apply|apply $work/off.profile|on|off"
            "protect|protect on|off|on")
  template() { if [ "$1" = on ]; then echo "$work/template"; else echo "$work/template-off"; fi; }

  protection() {
    "$ctl" --windows-dir "$1" status --json | grep -o '"protection": "[a-z]*"' | cut -d'"' -f4
  }

  # The files as they are before and after each command run whole, and the
  # system calls it makes.
  for i in "${!commands[@]}"; do
    IFS='|' read -r name args before asked <<<"${commands[$i]}"
    cp -a "$(template "$before")" "$work/ref/$name"
    ref="$work/ref/$name/$windows"
    cp "$ref/PROGMAN.INI" "$work/ref/$name.ini.before"
    cp "$ref/PROGMAN.EXE" "$work/ref/$name.exe.before"
    # shellcheck disable=SC2086
    strace -f -qq -o "$work/ref/$name.trace" "$ctl" --windows-dir "$ref" $args >/dev/null
    cp "$ref/PROGMAN.INI" "$work/ref/$name.ini.after"
    cp "$ref/PROGMAN.EXE" "$work/ref/$name.exe.after"
    [ "$(protection "$ref")" = "$asked" ] || { echo "FAIL: $name does not protect as asked" >&2; exit 1; }
    [ "$(stat -c %a "$ref/PROGMAN.EXE")" = 444 ] ||
      { echo "FAIL: $name leaves PROGMAN.EXE mode $(stat -c %a "$ref/PROGMAN.EXE"), not 444" >&2; exit 1; }
    { ! cmp -s "$work/ref/$name.ini.before" "$work/ref/$name.ini.after" ||
      ! cmp -s "$work/ref/$name.exe.before" "$work/ref/$name.exe.after"; } ||
      { echo "FAIL: $name changes nothing to kill" >&2; exit 1; }
  done

  # The points to kill at: "COMMAND SYSCALL N", each the Nth call of
  # SYSCALL in the clean run.
  writing=" openat openat2 creat write pwrite64 writev fsync fdatasync fchmod fchmodat chmod fchown
            fchownat chown rename renameat renameat2 link linkat unlink unlinkat mkdir mkdirat
            ftruncate truncate flock fsetxattr setxattr utimensat futimesat "
  sample=${PMW_KILL_SAMPLE:-100}  # calls of the other kinds, per command
  points="$work/points"
  : >"$points"
  for i in "${!commands[@]}"; do
    IFS='|' read -r name _ _ _ <<<"${commands[$i]}"
    calls=$(grep -v -e 'resumed>' -e '^[0-9]* +++' -e '^[0-9]* ---' "$work/ref/$name.trace" |
              sed -E 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/' | grep -E '^[a-z0-9_]+$' | sort | uniq -c)
    others=()
    while read -r count call; do
      for ((n = 1; n <= count; n++)); do
        if [ "${PMW_KILL_EVERY_CALL:-}" = 1 ] || [[ $writing == *" $call "* ]]; then
          echo "$i $call $n" >>"$points"
        else
          others+=("$i $call $n")
        fi
      done
    done <<<"$calls"
    step=$(( (${#others[@]} + sample - 1) / sample ))
    for ((k = 0; k < ${#others[@]}; k += step > 0 ? step : 1)); do echo "${others[$k]}" >>"$points"; done
  done

  export PMW_KILL_WORK=$work PMW_KILL_WINDOWS=$windows
  export PMW_KILL_COMMANDS
  PMW_KILL_COMMANDS=$(printf '%s\n' "${commands[@]}")
  jobs=${PMW_KILL_JOBS:-$(nproc 2>/dev/null || echo 2)}
  total=$(wc -l <"$points")
  # Each point in a copy of its own; a fault's words go to $work/faults.
  xargs -P "$jobs" -L 1 bash "$0" --point <"$points" || true
  killed=$(find "$work/runs" -name '*.killed' | wc -l)
  half=$(find "$work/runs" -name '*.half' | wc -l)
  if [ -s "$work/faults" ]; then
    sort -o "$work/faults" "$work/faults"
    head -"${PMW_KILL_SHOW:-40}" "$work/faults" >&2
    echo "FAIL: $(cut -d: -f1 "$work/faults" | sort -u | wc -l) of $total kill points left a fault" \
         "($(wc -l <"$work/faults") faults)" >&2
    exit 1
  fi
  echo "ok: $total kill points ($killed killed mid-command, $half left a half protection that check" \
       "told and the next command completed): protection as before or as asked, no leftovers"
  exit 0
fi

# --point COMMAND-INDEX SYSCALL N: one run.
shift
i=$1 call=$2 n=$3
work=$PMW_KILL_WORK
ctl="$work/bin/pmwarden-ctl"
mapfile -t commands <<<"$PMW_KILL_COMMANDS"
IFS='|' read -r name args before asked <<<"${commands[$i]}"
point="$name $call#$n"
run="$work/runs/$name.$call.$n"
fault() { echo "$point: $*" >>"$work/faults"; }
if [ "$before" = on ]; then cp -a "$work/template" "$run"; else cp -a "$work/template-off" "$run"; fi
windir="$run/$PMW_KILL_WINDOWS"
ini="$windir/PROGMAN.INI" exe="$windir/PROGMAN.EXE"
ref="$work/ref/$name"
protection() {
  "$ctl" --windows-dir "$windir" status --json | grep -o '"protection": "[a-z]*"' | cut -d'"' -f4
}

rc=0
# shellcheck disable=SC2086
# (the shell's own word of the kill to /dev/null)
{ strace -f -qq -o /dev/null -e "inject=$call:signal=KILL:when=$n" \
    "$ctl" --windows-dir "$windir" $args >/dev/null 2>"$run.err"; } 2>/dev/null || rc=$?
[ "$rc" = 137 ] && echo "$point" >"$run.killed"
if [ "$rc" != 137 ] && [ "$rc" != 0 ]; then fault "exited $rc: $(head -c 300 "$run.err")"; fi

# Each file whole: the one before or the one after.
cmp -s "$ini" "$ref.ini.before" || cmp -s "$ini" "$ref.ini.after" ||
  fault "PROGMAN.INI is neither the file before nor the file after"
cmp -s "$exe" "$ref.exe.before" || cmp -s "$exe" "$ref.exe.after" ||
  fault "PROGMAN.EXE is neither the file before nor the file after"
now=$(protection)
if [ "$now" != "$before" ] && [ "$now" != "$asked" ]; then
  # check exits 3 when it finds anything
  found=$("$ctl" --windows-dir "$windir" check || true)
  if [ "$now" = half ] && [[ $found == *"when the change was cut off"* ]]; then
    echo "$point" >"$run.half"
  else
    fault "the protection is $now after the kill, and check does not tell a change cut off"
  fi
fi

# The next command completes what was asked and leaves nothing of ours.
# A restore without a name that had finished before the kill (its record
# says so) is not asked again, which would go on back one more copy, as a
# second restore does: the next writer is a backup, which takes the lock
# as every writer does.
next=$args
if [ "$name" = restore-nameless ] && cmp -s "$ini" "$ref.ini.after" &&
   grep -q '^Done ' "$windir/PMWARDEN.BAK/RESTORED.TXT" 2>/dev/null; then
  next=backup
fi
rc=0
# shellcheck disable=SC2086
"$ctl" --windows-dir "$windir" $next >/dev/null 2>"$run.err" || rc=$?
[ "$rc" = 0 ] || fault "the next $name exited $rc: $(head -c 300 "$run.err")"
[ "$(protection)" = "$asked" ] || fault "after the next $name the protection is $(protection), not $asked"
cmp -s "$ini" "$ref.ini.after" || fault "after the next $name PROGMAN.INI is not as asked"
cmp -s "$exe" "$ref.exe.after" || fault "after the next $name PROGMAN.EXE is not as asked"
mode=$(stat -c %a "$exe")
[ "$mode" = 444 ] || fault "after the next $name PROGMAN.EXE has mode $mode, not 444 as before"
left=$(find "$run" -name '.*.pmw*' -o -name PMWARDEN.CHG | sed "s|^$run/||" | tr '\n' ' ')
[ -z "$left" ] || fault "after the next $name these are left: $left"
chmod -R u+w "$run"
rm -rf "$run" "$run.err"
exit 0

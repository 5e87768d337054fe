#!/usr/bin/env bash
# systemctl for the template unit pmwarden-watch@.service on a host
# without systemd, for the tests of the pmwarden_watch module: enable and
# disable mark an instance, start runs the unit's own ExecStart line in
# the background, as systemd would (%f, %i and %d filled in, /etc/pmwarden
# and /usr/bin/pmwarden-ctl those of the test, the password copied into a
# folder of the instance's at the start, as LoadCredential= does), stop
# ends it by its id. Under ROOT: etc/ stands for /etc/pmwarden, units/
# holds each instance's id, output and credential, systemctl.log each call
# and execstart.log each command line started.
# Usage: systemctl_standin.sh ROOT UNIT-FILE PMWARDEN-CTL SYSTEMCTL-ARGUMENT...
set -euo pipefail
work=$1 unit_file=$2 ctl=$3
shift 3
config=$work/etc units=$work/units
mkdir -p "$units"
printf '%s\n' "$*" >>"$work/systemctl.log"
name=${*: -1}
instance=${name#pmwarden-watch@}
instance=${instance%.service}
[ "$name" = "pmwarden-watch@$instance.service" ] || { echo "stand-in systemctl: no unit $name" >&2; exit 5; }
pidfile=$units/$instance.pid
running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }
start() {
  running && return 0
  local folder words word argv=()
  folder=$(systemd-escape --unescape --path -- "$instance")
  # AssertFileNotEmpty=/etc/pmwarden/%i.profile
  [ -s "$config/$instance.profile" ] || { echo "Assertion failed on job for $name." >&2; exit 1; }
  # LoadCredential=password:/etc/pmwarden/%i.password: a copy, made now.
  rm -rf "$units/$instance.credentials"
  install -d -m 0700 "$units/$instance.credentials"
  install -m 0600 "$config/$instance.password" "$units/$instance.credentials/password"
  read -ra words <<<"$(sed -n 's/^ExecStart=//p' "$unit_file")"
  for word in "${words[@]}"; do
    word=${word//\/usr\/bin\/pmwarden-ctl/$ctl}
    word=${word//\/etc\/pmwarden/$config}
    word=${word//%d/$units/$instance.credentials}
    word=${word//%i/$instance}
    word=${word//%f/$folder}
    argv+=("$word")
  done
  printf '%s\n' "${argv[*]}" >>"$work/execstart.log"
  # A session of its own: it outlives the SSH session that started it.
  setsid "${argv[@]}" </dev/null >>"$units/$instance.out" 2>&1 &
  echo $! >"$pidfile"
}
stop() {
  running || { rm -f "$pidfile"; return 0; }
  local pid
  pid=$(cat "$pidfile")
  kill "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { echo "stand-in systemctl: $name did not stop" >&2; exit 1; }
  rm -f "$pidfile"
}
case "$1 ${2:-}" in
  "is-enabled $name")
    if [ -e "$units/$instance.enabled" ]; then echo enabled; else echo disabled; exit 1; fi ;;
  "is-active $name")
    if running; then echo active; elif [ -f "$pidfile" ]; then echo failed; exit 3; else echo inactive; exit 3; fi ;;
  "enable --now") touch "$units/$instance.enabled"; start ;;
  "start $name") start ;;
  "restart $name") stop; start ;;
  "disable --now") rm -f "$units/$instance.enabled"; stop ;;
  "disable $name") rm -f "$units/$instance.enabled" ;;
  *) echo "stand-in systemctl: $* is not what the module should run" >&2; exit 1 ;;
esac

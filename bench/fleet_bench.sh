#!/usr/bin/env bash
# The fleet playbook against its floor, over real SSH: HOSTS hosts on this
# machine (each an sshd in a network namespace of its own, as the SSH fleet
# test makes them), pipelining on. After one run that applies the profile,
# each round runs, in turn, a playbook of one ansible.builtin.ping (the
# floor: one round trip to every host) and an unchanged run of
# lock-profile.yml; prints each one's median, least and most over ROUNDS
# rounds, and the median of their ratios within a round.
# Needs root. Usage: bash bench/fleet_bench.sh [ROUNDS [HOSTS]] (5 and 10)
#   PMW_BUILD_DIR   the build (default build)
set -euo pipefail
exec </dev/null
cd "$(dirname "$0")/.."
rounds=${1:-5} count=${2:-10}
for n in "$rounds" "$count"; do
  case $n in '' | *[!0-9]* | 0) echo "ROUNDS and HOSTS must be positive numbers" >&2; exit 2 ;; esac
done
[ "$(id -u)" = 0 ] || { echo "the fleet benchmark needs root (network namespaces, sshd)" >&2; exit 2; }
build=$(realpath "${PMW_BUILD_DIR:-build}")
repo=$PWD
pmwarden=$build/src/pmwarden ctl=$build/src/pmwarden-ctl
make_demo=$build/tests/fixtures/pmw-make-demo set_password=$build/tests/fixtures/pmw-set-password
hosts=()
for i in $(seq "$count"); do hosts+=("h$i"); done
# shellcheck source=../tests/fleet/fleet_hosts.sh
. tests/fleet/fleet_hosts.sh

cp -r ansible/ansible_collections/pmwarden/fleet/playbooks/lock-profile.yml ansible/ansible_collections/pmwarden/fleet/playbooks/vars "$work/lab/"
cd "$work/lab"
echo "pmwarden_password: labkey" >vault.yml
cat >ping.yml <<'PLAY'
- name: One round trip to every host
  hosts: fleet
  gather_facts: false
  tasks:
    - name: Ping
      ansible.builtin.ping:
PLAY
export ANSIBLE_NOCOLOR=1 ANSIBLE_HOME="$work/.ansible" ANSIBLE_COLLECTIONS_PATH="$repo/ansible" \
  ANSIBLE_SSH_CONTROL_PATH_DIR="$work/cp" ANSIBLE_PIPELINING=1 ANSIBLE_FORKS=$count ANSIBLE_RETRY_FILES_ENABLED=0
run() { # LOG PLAYBOOK [OPTION...]: its time in ms in $ms; fails the benchmark when it fails
  local log=$1 start; shift
  start=$(date +%s%N)
  ansible-playbook -i inventory "$@" >"$work/$log" 2>&1 || { cat "$work/$log" >&2; fail "$log failed"; }
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
}
run first lock-profile.yml -e pmwarden_hosts=fleet
pings=() plays=() ratios=()
for r in $(seq "$rounds"); do
  run ping ping.yml; pings+=("$ms"); p=$ms
  run play lock-profile.yml -e pmwarden_hosts=fleet; plays+=("$ms")
  grep -q 'changed=[1-9]' "$work/play" && { cat "$work/play" >&2; fail "round $r changed a host"; }
  ratios+=("$(awk -v a="$ms" -v b="$p" 'BEGIN { printf "%.2f", a / b }')")
  echo "round $r: ping $p ms, playbook $ms ms, ${ratios[-1]}x"
done
stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "median %s, least %s, most %s", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
echo "ping ($count hosts):          $(stats "${pings[@]}") ms"
echo "lock-profile.yml, unchanged:  $(stats "${plays[@]}") ms"
echo "ratio within a round:         $(stats "${ratios[@]}")"

# Sourced by the SSH fleet's test and benchmark: makes the hosts named in
# $hosts on this machine, each an sshd of its own in a network namespace
# of its own (a veth pair, its own address and host key, key-only login),
# with its own Windows directory and PMWarden install (password LABKEY),
# and writes the inventory $work/lab/inventory (group fleet). Needs root,
# and $pmwarden $ctl $make_demo $set_password $hosts set; ends them all
# (end_hosts, and cleanup at exit).
# Each host's Windows directory: windir_of HOST; pmwarden-ctl with the
# password there: ctl_on HOST COMMAND...
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in ip /usr/sbin/sshd ssh ssh-keygen ansible-playbook; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

# Names of this run's own, so that two runs at once keep apart: the
# namespaces and links carry a tag, the addresses a /24 that no link of
# this machine has.
tag=$(printf '%05x' $(( ($$ * 32768 + RANDOM) % 1048576 )))
net=
for _ in $(seq 20); do
  candidate="10.$(( 200 + RANDOM % 50 )).$(( RANDOM % 256 ))"
  ip -4 -o addr show | grep -qF " $candidate." || { net=$candidate; break; }
done
[ -n "$net" ] || fail "no free 10.x.y.0/24 for the test hosts"

work=$(mktemp -d /tmp/pmw-ssh-fleet.XXXXXX)
namespaces=() sshd_pids=()
# end_hosts: the SSH masters that Ansible left for reuse, then every
# process in the hosts' namespaces (each sshd and the sessions it forked,
# which outlive their sshd), each by its id; only this run's namespaces
# are looked in, so nothing else on the machine is touched.
end_hosts() {
  local socket ns pids
  for socket in "$work"/cp/*; do
    if [ -S "$socket" ]; then ssh -F /dev/null -o ControlPath="$socket" -O exit dummy >/dev/null 2>&1 || true; fi
  done
  for signal in TERM KILL; do
    pids=
    for ns in "${namespaces[@]}"; do pids+=" $(ip netns pids "$ns" 2>/dev/null | tr '\n' ' ')"; done
    # shellcheck disable=SC2086
    [ -n "${pids// /}" ] && kill -s "$signal" $pids 2>/dev/null
    for _ in $(seq 50); do
      pids=
      for ns in "${namespaces[@]}"; do pids+=$(ip netns pids "$ns" 2>/dev/null); done
      [ -z "$pids" ] && return 0
      sleep 0.1
    done
  done
}
cleanup() {
  end_hosts || true
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# sshd's privilege separation directory, which a system that never started
# sshd may lack; it stays, as sshd's package would make it.
install -d -m 0755 /run/sshd
ssh-keygen -q -t ed25519 -N '' -C "pmwarden fleet test $tag" -f "$work/id_ed25519"
: >"$work/known_hosts"
install -d "$work/lab" "$work/cp"
inventory=$work/lab/inventory
echo "[fleet]" >"$inventory"
i=0
for h in "${hosts[@]}"; do
  i=$((i + 1))
  ns=pmw-$tag-$h link=pm$tag$i
  here_ip=$net.$((4 * i + 1)) host_ip=$net.$((4 * i + 2))
  d=$work/$h
  install -d "$d/bin" "$d/tmp"
  ip netns add "$ns" || fail "cannot make a network namespace (ip netns add): this machine or container does not allow it"
  namespaces+=("$ns")
  ip link add "${link}a" type veth peer name "${link}b" || fail "cannot make a veth pair"
  ip link set "${link}b" netns "$ns"
  ip addr add "$here_ip/30" dev "${link}a"
  ip link set "${link}a" up
  ip netns exec "$ns" ip addr add "$host_ip/30" dev "${link}b"
  ip netns exec "$ns" ip link set "${link}b" up
  ip netns exec "$ns" ip link set lo up
  echo "$ns ${link}b" >"$d/link"
  ssh-keygen -q -t ed25519 -N '' -C "$h" -f "$d/host_key"
  cp "$work/id_ed25519.pub" "$d/authorized_keys"
  echo "$host_ip $(cut -d' ' -f1,2 "$d/host_key.pub")" >>"$work/known_hosts"
  cat >"$d/sshd_config" <<CONFIG
ListenAddress $host_ip:22
HostKey $d/host_key
PidFile $d/sshd.pid
AuthorizedKeysFile $d/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
# The test's folder is under /tmp, which everyone may write.
StrictModes no
Subsystem sftp /usr/lib/openssh/sftp-server
CONFIG
  /usr/sbin/sshd -t -f "$d/sshd_config" || fail "$h: sshd refuses its configuration"
  ip netns exec "$ns" /usr/sbin/sshd -D -e -f "$d/sshd_config" 2>"$d/sshd.log" &
  sshd_pids+=($!)
  cp "$pmwarden" "$ctl" "$d/bin/"
  "$set_password" "$d/bin/pmwarden" LABKEY
  windir=$("$make_demo" "$d/win")
  echo "$windir" >"$d/windir"
  echo "$h ansible_host=$host_ip ansible_remote_tmp=$d/tmp pmwarden_windows_dirs='[\"$windir\"]' pmwarden_ctl=$d/bin/pmwarden-ctl" >>"$inventory"
done
cat >>"$inventory" <<INVENTORY
[fleet:vars]
ansible_user=root
ansible_python_interpreter=/usr/bin/python3
ansible_ssh_private_key_file=$work/id_ed25519
ansible_ssh_common_args='-F /dev/null -o UserKnownHostsFile=$work/known_hosts -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes -o BatchMode=yes -o ServerAliveInterval=3 -o ServerAliveCountMax=2'
INVENTORY
windir_of() { cat "$work/$1/windir"; }
# link HOST up|down: the host's end of its link, as a PC switched off or
# unplugged; the SSH connection kept open to it is not told.
link() { local ns dev; read -r ns dev <"$work/$1/link"; ip netns exec "$ns" ip link set "$dev" "$2"; }
ctl_on() { local h=$1; shift; echo labkey | "$work/$h/bin/pmwarden-ctl" --windows-dir "$(windir_of "$h")" --password-fd 0 "$@" >/dev/null; }

# Each sshd answers, with its own key, and takes the key alone.
for h in "${hosts[@]}"; do
  ip=$(sed -n "s/^$h ansible_host=\([^ ]*\).*/\1/p" "$inventory")
  ok=
  for _ in $(seq 50); do
    if ssh -F /dev/null -i "$work/id_ed25519" -o IdentitiesOnly=yes -o BatchMode=yes \
      -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes -o ConnectTimeout=2 \
      "root@$ip" true 2>"$work/ssh.err"; then ok=1; break; fi
    sleep 0.1
  done
  [ -n "$ok" ] || { cat "$work/ssh.err" "$work/$h/sshd.log" >&2; fail "$h: no SSH login at $ip within 5 s"; }
  methods=$(ssh -v -F /dev/null -o PubkeyAuthentication=no -o BatchMode=yes \
    -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes "root@$ip" true 2>&1 |
    tr -d '\r' | sed -n 's/.*Authentications that can continue: //p' | sort -u) || true
  [ "$methods" = publickey ] || fail "$h: sshd offers logins by $(printf %q "${methods:-nothing}"), not by key alone"
done

#!/usr/bin/env bash
# Builds the two .debs, pmwarden-ctl and pmwarden, checks their fields,
# contents and lintian's verdict, and installs them into scratch roots with
# dpkg. The password must live through every way the packages come and go:
# - pmwarden-ctl alone: set and changed with passwd, kept by its upgrades
#   (also two unpacks before one configure), taken over by pmwarden
#   installed later, handed back when pmwarden is removed;
# - both: pmwarden upgraded twice before a start (PMWARDEN.OLD), and
#   removed with the record of PMWARDEN.OLD not carried over yet;
# - the single pmwarden package of earlier builds, which held pmwarden-ctl,
#   upgraded to the two.
# A purge leaves nothing behind. An ordinary account (made with useradd)
# cannot read the verifier from any installed file, opens both programs
# with the right password through pmwarden-chkpwd, and pays its wait for
# every wrong guess, however many it runs at once; a record of an earlier
# version is stored as a verifier once the password is given.
# Usage: deb_test.sh BUILD-DIR MAKE-DEMO SET-PASSWORD
set -euo pipefail
build=$1 make_demo=$2 set_password=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
account=""
trap '[ -z "$account" ] || userdel "$account" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
  echo "deb: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
ctl_deb=$(find "$work/pkg" -maxdepth 1 -name 'pmwarden-ctl_*.deb' | head -n 1)
win_deb=$(find "$work/pkg" -maxdepth 1 -name 'pmwarden_*.deb' | head -n 1)
[ -n "$ctl_deb" ] || fail "no pmwarden-ctl .deb made"
[ -n "$win_deb" ] || fail "no pmwarden .deb made"
version=$(dpkg-deb -f "$ctl_deb" Version)
[ "$(dpkg-deb -f "$win_deb" Version)" = "$version" ] || fail "the two packages have different versions"

# Fields: the companion needs no Qt, the windows need it and the very same
# companion; both have a maintainer and a description of several lines.
ctl_depends=$(dpkg-deb -f "$ctl_deb" Depends)
win_depends=$(dpkg-deb -f "$win_deb" Depends)
[[ $ctl_depends == *libsodium* ]] || fail "pmwarden-ctl's Depends were not computed: $ctl_depends"
[[ $ctl_depends != *libqt6* ]] || fail "pmwarden-ctl depends on Qt: $ctl_depends"
[[ $win_depends == *libqt6widgets6* ]] || fail "pmwarden does not depend on Qt Widgets: $win_depends"
[[ ", $win_depends," == *", pmwarden-ctl (= $version),"* ]] ||
  fail "pmwarden does not depend on pmwarden-ctl (= $version): $win_depends"
for deb in "$ctl_deb" "$win_deb"; do
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$deb has no maintainer"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 5 ] || fail "$deb has no long description"
done

# Contents: root's, with the usual modes (the postinst gives the programs
# theirs); programs stripped, pmwarden and pmwarden-ctl ending in a
# settings record; manual pages compressed; each package's copyright and
# changelog; the documentation with the companion.
for deb in "$ctl_deb" "$win_deb"; do
  dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print "not root'\''s: " $0; bad = 1 }
    /^d/ && $1 != "drwxr-xr-x" { print "folder mode: " $0; bad = 1 }
    /^-/ && $6 ~ /\/usr\/lib\/pmwarden\/pmwarden(-ctl|-chkpwd)?$/ && $1 != "-rwxr-xr-x" { print "program mode: " $0; bad = 1 }
    /^-/ && $6 !~ /\/usr\/lib\/pmwarden\/pmwarden(-ctl|-chkpwd)?$/ && $1 != "-rw-r--r--" { print "file mode: " $0; bad = 1 }
    END { exit bad }' >&2 || fail "$deb has files of the wrong owner or mode"
  dpkg-deb -x "$deb" "$work/contents"
done
c="$work/contents"
for f in usr/share/doc/pmwarden-ctl/copyright usr/share/doc/pmwarden-ctl/changelog.Debian.gz \
  usr/share/doc/pmwarden/copyright usr/share/doc/pmwarden/changelog.Debian.gz \
  usr/share/doc/pmwarden-ctl/README.md usr/share/doc/pmwarden-ctl/docs/security.md \
  usr/share/doc/pmwarden-ctl/docs/fleet.md usr/share/man/man1/pmwarden.1.gz \
  usr/share/man/man1/pmwarden-ctl.1.gz usr/share/applications/pmwarden.desktop usr/lib/pmwarden/PMWARDEN.HLP \
  usr/lib/pmwarden/pmwarden-chkpwd usr/lib/systemd/system/pmwarden-watch@.service; do
  [ -f "$c/$f" ] || fail "missing $f"
done
dpkg-deb -c "$ctl_deb" >"$work/ctl.list"
grep -q -e '\.desktop$' -e 'PMWARDEN.HLP$' -e '/pmwarden$' "$work/ctl.list" && fail "pmwarden-ctl holds files of the windows"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$c/usr/share/doc/pmwarden-ctl/copyright" ||
  fail "the copyright file is not machine-readable"
[[ $(zcat "$c/usr/share/doc/pmwarden-ctl/changelog.Debian.gz") == "pmwarden ($version) "* ]] ||
  fail "the changelog's newest entry is not $version"
for program in pmwarden pmwarden-ctl; do
  [[ $(file -b "$c/usr/lib/pmwarden/$program") == *", stripped"* ]] || fail "$program is not stripped"
  [ "$(tail -c 512 "$c/usr/lib/pmwarden/$program" | head -c 24)" = "PMWarden settings record" ] ||
    fail "the installed $program does not end in its settings record"
done
[[ $(file -b "$c/usr/lib/pmwarden/pmwarden-chkpwd") == *", stripped"* ]] || fail "pmwarden-chkpwd is not stripped"
grep -q -a "PMWarden settings record" "$c/usr/lib/pmwarden/pmwarden-chkpwd" &&
  fail "pmwarden-chkpwd carries a settings record: it must hold no password"
[[ ", $ctl_depends," == *", adduser,"* ]] || fail "pmwarden-ctl, whose postinst makes a group, does not depend on adduser: $ctl_depends"
# The Ansible collection, whole, in pmwarden-ctl's package: every file of
# the repository's but what ansible-test and Python leave behind; its
# LICENSE the copyright file's Expat text and holder.
collection=usr/share/ansible/collections/ansible_collections/pmwarden/fleet
source_collection=$here/../../ansible/ansible_collections/pmwarden/fleet
[ -d "$c/$collection" ] || fail "no collection in $collection"
diff <(cd "$source_collection" && find . -type f ! -path './tests/output/*' ! -path '*/__pycache__/*' ! -name '*.pyc' | sort) \
  <(cd "$c/$collection" && find . -type f | sort) >&2 || fail "the packaged collection's files are not the repository's"
for f in galaxy.yml LICENSE README.md plugins/modules/pmwarden_profile.py plugins/module_utils/pmwarden.py \
  playbooks/lock-profile.yml; do
  grep -q "$collection/$f\$" "$work/ctl.list" || fail "pmwarden-ctl does not hold the collection's $f"
done
grep -q "$collection/tests/output" "$work/ctl.list" && fail "pmwarden-ctl holds ansible-test's output"
expat=$(awk 'p && /^ /{print} /^$/{p=0} /^License: Expat$/ && prev==""{p=1} {prev=$0}' "$c/usr/share/doc/pmwarden-ctl/copyright" |
  sed 's/^ //; s/^\.$//')
holder=$(sed -n 's/^Copyright: //p' "$c/usr/share/doc/pmwarden-ctl/copyright")
[ -n "$expat" ] && [ -n "$holder" ] || fail "the copyright file has no Expat licence text or no holder"
[ "$(cat "$c/$collection/LICENSE")" = "$(printf 'Copyright %s\n\n%s' "$holder" "$expat")" ] ||
  fail "the collection's LICENSE is not the copyright file's Expat text for $holder"

# lintian, which scripts/install-deps.sh installs: no errors.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
lintian --fail-on error "$ctl_deb" "$win_deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian found errors"; }
grep -q '^E:' "$work/lintian.log" && { cat "$work/lintian.log" >&2; fail "lintian found errors"; }

new_root() {
  root="$1"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
}
dpkg_in() {
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null "$@" \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg $* failed"; }
}
windir=$("$make_demo" "$work/demo")
# opens PASSWORD: the password opens pmwarden-ctl in the current root, and
# a wrong one is told apart (exit 4).
opens() {
  local ctl="$root/usr/lib/pmwarden/pmwarden-ctl" status=0
  echo "$1" | "$ctl" --windows-dir "$windir" --password-fd 0 backup >"$work/ctl.log" 2>&1 ||
    { cat "$work/ctl.log" >&2; fail "$2: the password $1 does not open pmwarden-ctl"; }
  echo "not-$1" | "$ctl" --windows-dir "$windir" --password-fd 0 backup >"$work/ctl.log" 2>&1 || status=$?
  [ "$status" = 4 ] || { cat "$work/ctl.log" >&2; fail "$2: a wrong password gave exit $status, not 4"; }
}
# Whether a program ends in the record a build appends (no password).
holds_initial() {
  cmp -s <(tail -c 512 "$1") <(tail -c 512 "$build/src/pmwarden-ctl")
}
# The root holds nothing but dpkg's own records.
left_empty() {
  local left
  left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path ./var/lib ! -path './var/lib/dpkg*')
  [ -z "$left" ] || fail "$1 left: $left"
}

# pmwarden-ctl alone, a host without a desktop.
new_root "$work/ctl-first"
dpkg_in -i "$ctl_deb"
# Ansible finds the collection where the package put it, and reads its
# modules' documentation from there.
for tool in ansible-galaxy ansible-doc; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
in_ansible() {
  env ANSIBLE_HOME="$work/ansible-home" ANSIBLE_COLLECTIONS_PATH="$root/usr/share/ansible/collections" ANSIBLE_NOCOLOR=1 "$@"
}
in_ansible ansible-galaxy collection list >"$work/galaxy.log" 2>&1 || { cat "$work/galaxy.log" >&2; fail "ansible-galaxy collection list failed"; }
grep -Eq '^pmwarden\.fleet +1\.0\.0 *$' "$work/galaxy.log" || { cat "$work/galaxy.log" >&2; fail "ansible-galaxy does not list pmwarden.fleet 1.0.0"; }
grep -q "^# $root/usr/share/ansible/collections/ansible_collections\$" "$work/galaxy.log" ||
  { cat "$work/galaxy.log" >&2; fail "ansible-galaxy found pmwarden.fleet elsewhere than in the package's path"; }
for module in pmwarden_profile pmwarden_watch; do
  in_ansible ansible-doc "pmwarden.fleet.$module" >"$work/doc.log" 2>&1 || { cat "$work/doc.log" >&2; fail "ansible-doc pmwarden.fleet.$module failed"; }
  grep -q "^> PMWARDEN.FLEET.${module^^} *($root/usr/share/ansible/collections/ansible_collections/pmwarden/fleet/plugins/modules/$module.py)" "$work/doc.log" ||
    { cat "$work/doc.log" >&2; fail "ansible-doc did not render pmwarden.fleet.$module from the package"; }
  grep -q '^= windows_dir' "$work/doc.log" || { cat "$work/doc.log" >&2; fail "ansible-doc pmwarden.fleet.$module shows no windows_dir"; }
done
echo "deb: ansible-galaxy lists pmwarden.fleet 1.0.0 from the package's path, ansible-doc renders its modules there"
[ -L "$root/usr/bin/pmwarden-ctl" ] || fail "pmwarden-ctl is not on the PATH"
[ "$("$root/usr/bin/pmwarden-ctl" --version)" = "pmwarden-ctl 2.3" ] || fail "pmwarden-ctl --version"
[ ! -e "$root/usr/lib/pmwarden/pmwarden" ] || fail "pmwarden-ctl installed the windows"
"$root/usr/lib/pmwarden/pmwarden-ctl" passwd --password-fd 3 3< <(printf 'first\nfirst\n') >"$work/ctl.log" 2>&1 ||
  { cat "$work/ctl.log" >&2; fail "passwd could not set a password without the windows"; }
printf 'first\nkeeper\nkeeper\n' | "$root/usr/lib/pmwarden/pmwarden-ctl" passwd --password-fd 0 >"$work/ctl.log" 2>&1 ||
  { cat "$work/ctl.log" >&2; fail "passwd could not change the password without the windows"; }
opens keeper "set with passwd"
dpkg_in -i "$ctl_deb"
opens keeper "pmwarden-ctl upgraded"
[ ! -e "$root/usr/lib/pmwarden/PMWARDEN-CTL.KEPT" ] || fail "the upgrade left its kept record"
# Two unpacks before a configure: the record kept first is the password,
# asked for also while the new program's own record is still empty.
dpkg_in --unpack "$ctl_deb"
opens keeper "pmwarden-ctl unpacked, not configured"
dpkg_in --unpack "$ctl_deb"
dpkg_in --configure pmwarden-ctl
opens keeper "pmwarden-ctl unpacked twice, then configured"

# The windows come: their record takes the password over, and the
# companion asks for the one in pmwarden from then on.
dpkg_in --unpack "$win_deb"
opens keeper "pmwarden unpacked after pmwarden-ctl, not configured"
dpkg_in --configure pmwarden
opens keeper "pmwarden installed after pmwarden-ctl"
holds_initial "$root/usr/lib/pmwarden/pmwarden-ctl" ||
  fail "pmwarden-ctl kept a copy of the password that pmwarden now holds"
printf 'keeper\nlab2\nlab2\n' | "$root/usr/lib/pmwarden/pmwarden-ctl" passwd --password-fd 0 >"$work/ctl.log" 2>&1 ||
  { cat "$work/ctl.log" >&2; fail "passwd could not change the password with the windows"; }
cmp -s <(tail -c 512 "$root/usr/lib/pmwarden/pmwarden") <(tail -c 512 "$root/usr/lib/pmwarden/pmwarden-ctl") &&
  fail "passwd wrote pmwarden-ctl's own record with the windows beside it"
opens lab2 "changed in pmwarden's record"
# The windows go: their password comes back to the companion.
dpkg_in -r pmwarden
[ ! -e "$root/usr/lib/pmwarden/pmwarden" ] || fail "pmwarden was not removed"
opens lab2 "pmwarden removed"
# An upgrade cut off before its configure, then a purge: the record it
# kept goes too.
dpkg_in --unpack "$ctl_deb"
[ -f "$root/usr/lib/pmwarden/PMWARDEN-CTL.KEPT" ] || fail "the unpacked upgrade kept no record"
dpkg_in --purge pmwarden-ctl
dpkg_in --purge pmwarden
left_empty "purging both"

# Both at once. An upgrade keeps the password, also when a second upgrade
# comes before any start: the oldest record not carried over yet is kept.
new_root "$work/both"
dpkg_in -i "$ctl_deb" "$win_deb"
[ -L "$root/usr/bin/pmwarden" ] || fail "pmwarden is not on the PATH"
"$set_password" "$root/usr/lib/pmwarden/pmwarden" KEEPER
dpkg_in -i "$win_deb"
[ -f "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || fail "the upgrade kept no PMWARDEN.OLD"
dpkg_in -i "$win_deb"
opens keeper "pmwarden upgraded twice"
[ ! -e "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || fail "PMWARDEN.OLD was not carried over"
# Removed with PMWARDEN.OLD not carried over yet: its record is the one
# handed back, and the removal takes PMWARDEN.OLD away.
dpkg_in -i "$win_deb"
[ -f "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || fail "the upgrade kept no PMWARDEN.OLD"
dpkg_in --purge pmwarden
[ ! -e "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || fail "purge left PMWARDEN.OLD behind"
opens keeper "pmwarden purged before a start"
dpkg_in --purge pmwarden-ctl
left_empty "purging both"

# The single package of earlier builds, pmwarden 2.3 with pmwarden-ctl in
# it and a password set, upgraded to the two: nothing clashes, and the
# password comes over through PMWARDEN.OLD.
old="$work/old-single"
mkdir -p "$old/DEBIAN" "$old/usr/lib/pmwarden" "$old/usr/bin"
cp "$c/usr/lib/pmwarden/pmwarden" "$old/usr/lib/pmwarden/"
head -c -512 "$c/usr/lib/pmwarden/pmwarden-ctl" >"$old/usr/lib/pmwarden/pmwarden-ctl"  # it had no record
chmod 0755 "$old/usr/lib/pmwarden/pmwarden-ctl"
"$set_password" "$old/usr/lib/pmwarden/pmwarden" KEEPER
ln -s ../lib/pmwarden/pmwarden "$old/usr/bin/pmwarden"
ln -s ../lib/pmwarden/pmwarden-ctl "$old/usr/bin/pmwarden-ctl"
printf 'Package: pmwarden\nVersion: 2.3\nArchitecture: amd64\nMaintainer: PMWarden developers <pmwarden@example.org>\nDescription: earlier build\n' \
  >"$old/DEBIAN/control"
dpkg-deb --root-owner-group -b "$old" "$work/old.deb" >/dev/null
new_root "$work/from-single"
dpkg_in -i "$work/old.deb"
dpkg_in -i --auto-deconfigure "$ctl_deb" "$win_deb"  # as apt runs it
opens keeper "the single package upgraded to the two"
dpkg_in --purge pmwarden pmwarden-ctl
left_empty "purging both"
# An ordinary account on a host with both packages. The programs and the
# copies of their record are closed to it; pmwarden-chkpwd checks its
# passwords and waits 2 s after each wrong one.
for tool in useradd runuser xvfb-run xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
account="pmw-deb-$$"
useradd --no-create-home --shell /bin/sh "$account" >"$work/useradd.log" 2>&1 ||
  { cat "$work/useradd.log" >&2; account=""; fail "cannot make an ordinary account with useradd (the test runs as root)"; }
chmod 0755 "$work"
mkdir -p "$work/bin" "$work/home"
cp "$make_demo" "$here/launcher_as_user.sh" "$work/bin/"
chown "$account" "$work/home"
as_user() { runuser -u "$account" -- env -i HOME="$work/home" PATH=/usr/bin:/bin "$@"; }
new_root "$work/user"
dpkg_in -i "$ctl_deb" "$win_deb"
lib="$root/usr/lib/pmwarden"
"$set_password" "$lib/pmwarden" KEEPER
for want in "pmwarden root:pmwarden 751" "pmwarden-ctl root:pmwarden 751" "pmwarden-chkpwd root:pmwarden 2755"; do
  read -r program owner mode <<<"$want"
  [ "$(stat -c '%U:%G %a' "$lib/$program")" = "$owner $mode" ] ||
    fail "$program is $(stat -c '%U:%G %a' "$lib/$program"), not $owner $mode"
done
[ "$(stat -c '%U:%G %a' "$root/var/lib/pmwarden")" = "root:pmwarden 770" ] ||
  fail "/var/lib/pmwarden is $(stat -c '%U:%G %a' "$root/var/lib/pmwarden"), not root:pmwarden 770"
userwin=$(as_user "$work/bin/pmw-make-demo" "$work/home/demo")
# no_verifier_readable WHEN [FILE]: the verifier is in FILE (pmwarden
# unless named) for root to find, so that the search would find it, and in
# no installed file the account may read.
no_verifier_readable() {
  grep -q -a -F '$argon2id$' "$lib/${2:-pmwarden}" || fail "$1: the password left no verifier in ${2:-pmwarden}"
  as_user cat "$lib/pmwarden" >/dev/null 2>&1 && fail "$1: the account can read pmwarden"
  local found
  as_user find "$root" -type f -readable >"$work/readable" 2>/dev/null || true
  grep -q "/usr/lib/pmwarden/PMWARDEN.HLP$" "$work/readable" || fail "$1: the account's search found no readable file"
  found=$(xargs -r -d '\n' grep -l -a -F '$argon2id$' <"$work/readable" || true)
  [ -z "$found" ] || fail "$1: the account can read the verifier in $found"
}
no_verifier_readable "installed"
# An upgrade of each, unpacked and not configured: PMWARDEN.OLD and
# PMWARDEN-CTL.KEPT hold the record, root's alone.
dpkg_in -i "$win_deb"
dpkg_in --unpack "$ctl_deb"
for copy in PMWARDEN.OLD PMWARDEN-CTL.KEPT; do
  [ "$(stat -c '%U:%G %a' "$lib/$copy")" = "root:root 600" ] ||
    fail "$copy is $(stat -c '%U:%G %a' "$lib/$copy"), not root:root 600"
done
no_verifier_readable "upgrades unpacked" PMWARDEN.OLD
dpkg_in --configure pmwarden-ctl
# Until root's next start carries PMWARDEN.OLD over, the account is
# refused, and told why, rather than let in.
status=0
echo keeper | as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" --password-fd 0 backup >"$work/ctl.log" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "PMWARDEN.OLD (an upgrade's, carried over when root next starts pmwarden or pmwarden-ctl)" "$work/ctl.log" ||
  { cat "$work/ctl.log" >&2; fail "before the carry-over an ordinary account got exit $status, not 1 and why"; }
opens keeper "upgraded with an ordinary account on the host"  # root's start carries PMWARDEN.OLD over
no_verifier_readable "upgraded"

# The right password opens both programs for the account, a wrong one is
# told apart.
echo keeper | as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" --password-fd 0 backup >"$work/ctl.log" 2>&1 ||
  { cat "$work/ctl.log" >&2; fail "the right password does not open pmwarden-ctl for an ordinary account"; }
status=0
echo wrong | as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" --password-fd 0 backup >"$work/ctl.log" 2>&1 || status=$?
[ "$status" = 4 ] || { cat "$work/ctl.log" >&2; fail "a wrong password gave an ordinary account exit $status, not 4"; }
status=0
as_user env WINDIR="$userwin" xvfb-run -a -s "-screen 0 1024x768x24" \
  bash "$work/bin/launcher_as_user.sh" "$lib/pmwarden" keeper sh -c 'echo started >"$1"' sh "$work/home/launched" \
  >"$work/launcher.log" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$work/launcher.log" >&2; fail "the launcher did not start the program for an ordinary account (exit $status)"; }
for _ in $(seq 50); do [ -e "$work/home/launched" ] && break; sleep 0.1; done
[ "$(cat "$work/home/launched" 2>/dev/null)" = started ] || fail "the launcher's program did not run"

# Ten wrong guesses at once: each waits its turn, and 2 s after it.
started=$(date +%s%N)
for i in $(seq 10); do
  (
    rc=0
    echo "wrong$i" | as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" --password-fd 0 backup >"$work/guess$i.log" 2>&1 || rc=$?
    echo "$rc" >"$work/guess$i.rc"
  ) &
done
wait
elapsed=$((($(date +%s%N) - started) / 1000000))
for i in $(seq 10); do
  [ "$(cat "$work/guess$i.rc")" = 4 ] || { cat "$work/guess$i.log" >&2; fail "wrong guess $i gave exit $(cat "$work/guess$i.rc"), not 4"; }
done
[ "$elapsed" -ge 20000 ] || fail "ten wrong guesses at once took $elapsed ms, less than ten waits of 2 s"
echo "deb: ten wrong guesses at once took $elapsed ms"

# A record of an earlier version: check tells the account (which cannot
# write it), the password opens, and one right password given by root
# stores it as a verifier.
"$set_password" --earlier "$lib/pmwarden" KEEPER
grep -q -a -F '$argon2id$' "$lib/pmwarden" && fail "pmw-set-password --earlier left a verifier"
status=0
as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" check >"$work/check.log" 2>&1 || status=$?
[ "$status" = 3 ] && grep -q "kept as earlier versions kept it, scrambled at the end of $lib/pmwarden" "$work/check.log" ||
  { cat "$work/check.log" >&2; fail "check does not tell an ordinary account of the earlier version's record (exit $status)"; }
echo keeper | as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" --password-fd 0 backup >"$work/ctl.log" 2>&1 ||
  { cat "$work/ctl.log" >&2; fail "the earlier version's password does not open pmwarden-ctl for an ordinary account"; }
opens keeper "the earlier version's record"
grep -q -a -F '$argon2id$' "$lib/pmwarden" || fail "the earlier version's record is no verifier after one right password"
[ "$(stat -c '%U:%G %a' "$lib/pmwarden")" = "root:pmwarden 751" ] || fail "storing the verifier changed pmwarden's owner or mode"
no_verifier_readable "stored again as a verifier"
as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" check >"$work/check.log" 2>&1 || true
grep -q "kept as earlier versions" "$work/check.log" && fail "check still tells of the earlier version's record"
echo keeper | as_user "$lib/pmwarden-ctl" --windows-dir "$userwin" --password-fd 0 backup >"$work/ctl.log" 2>&1 ||
  { cat "$work/ctl.log" >&2; fail "the password stored again does not open pmwarden-ctl for an ordinary account"; }
dpkg_in --purge pmwarden pmwarden-ctl
left_empty "purging both"
echo "deb: both made, lintian-clean; the password kept through passwd, upgrades, installs and removals; purged, nothing left"
echo "deb: an ordinary account reads no verifier, opens both programs with the password, and waits 2 s for each wrong guess"

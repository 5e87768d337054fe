#!/usr/bin/env bash
# Builds the .deb, installs it into a scratch root with dpkg, starts
# pmwarden-ctl --version from there, and upgrades it over itself with a
# password set: the password still opens afterwards.
# Usage: deb_test.sh BUILD-DIR MAKE-DEMO SET-PASSWORD
set -euo pipefail
build=$1 make_demo=$2 set_password=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(find "$work/pkg" -maxdepth 1 -name 'pmwarden_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "no .deb made" >&2; exit 1; }
dpkg-deb --info "$deb" >"$work/info"
grep -q "Depends:.*libqt6widgets6" "$work/info" || { cat "$work/info"; exit 1; }

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
install_deb() {
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
}
install_deb
[ -L "$root/usr/bin/pmwarden-ctl" ] || { echo "pmwarden-ctl is not on the PATH" >&2; exit 1; }
[ "$("$root/usr/lib/pmwarden/pmwarden-ctl" --version)" = "pmwarden-ctl 2.3" ]
for f in usr/share/applications/pmwarden.desktop usr/share/man/man1/pmwarden.1 \
  usr/share/man/man1/pmwarden-ctl.1 usr/lib/pmwarden/PMWARDEN.HLP; do
  [ -f "$root/$f" ] || { echo "missing $f" >&2; exit 1; }
done

# An upgrade keeps the password, also when a second upgrade comes before
# any start: the oldest record not carried over yet is kept.
"$set_password" "$root/usr/lib/pmwarden/pmwarden" KEEPER
install_deb
[ -f "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || { echo "the upgrade kept no PMWARDEN.OLD" >&2; exit 1; }
install_deb
windir=$("$make_demo" "$work/demo")
echo keeper | "$root/usr/lib/pmwarden/pmwarden-ctl" --windows-dir "$windir" --password-fd 0 backup >"$work/status" 2>&1 ||
  { cat "$work/status"; exit 1; }
echo wrong | "$root/usr/lib/pmwarden/pmwarden-ctl" --windows-dir "$windir" --password-fd 0 backup >/dev/null 2>&1 &&
  { echo "a wrong password opened it" >&2; exit 1; }
[ ! -e "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || { echo "PMWARDEN.OLD was not carried over" >&2; exit 1; }

# Removing the package removes the record an upgrade left, with its verifier.
install_deb
[ -f "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || { echo "the upgrade kept no PMWARDEN.OLD" >&2; exit 1; }
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null --purge pmwarden \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
[ ! -e "$root/usr/lib/pmwarden/PMWARDEN.OLD" ] || { echo "purge left PMWARDEN.OLD behind" >&2; exit 1; }
[ ! -e "$root/usr/lib/pmwarden" ] || { ls -la "$root/usr/lib/pmwarden" >&2; echo "purge left the program folder" >&2; exit 1; }
echo "deb: installed, upgraded twice, the password kept; purged, nothing left"

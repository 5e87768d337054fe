# The settings record is the last 512 bytes of pmwarden and of pmwarden-ctl
# (docs/host-platform.md). A fresh build's holds no password: its text,
# the field's length (20), the field scrambled from blanks, zeros after.
initial_record() {
  printf 'PMWarden settings record'
  head -c 17 /dev/zero
  printf '\024\t7\t7\t7\t7\t7\t7\t7\t7\t7\t7'
  head -c 450 /dev/zero
}

has_record() {
  [ -f "$1" ] && [ "$(wc -c <"$1")" -ge 512 ]
}

# Whether FILE ends in the record a build appends: nobody set a password there.
holds_initial_record() {
  has_record "$1" &&
    [ "$(tail -c 512 "$1" | od -An -v -tx1 | tr -d ' \n')" = "$(initial_record | od -An -v -tx1 | tr -d ' \n')" ]
}

# The programs that hold the record are root's and PMWarden's group's, mode
# 0751: every account may run them, only root and the group may read them
# (and so the verifier), and pmwarden-chkpwd, setgid to the group, checks
# a password for everyone else. Copies of a record (PMWARDEN.OLD,
# PMWARDEN-CTL.KEPT) are root's alone, 0600. An administrator's own
# dpkg-statoverride of a file is left as it is.
pmw_group=pmwarden
set_mode() {  # set_mode MODE FILE
  [ -e "$2" ] || return 0
  dpkg-statoverride --list "${2#"${DPKG_ROOT:-}"}" >/dev/null 2>&1 && return 0
  # chown first: it clears the setgid bit that chmod sets.
  chown "root:$pmw_group" "$2" && chmod "$1" "$2"
}
guard_programs() {
  set_mode 0751 "$dir/pmwarden" && set_mode 0751 "$dir/pmwarden-ctl" &&
    set_mode 2755 "$dir/pmwarden-chkpwd"
}

# copy_record FROM TO: the record at the end of FROM becomes TO's, as the
# programs write theirs: a copy of TO beside it, flushed, renamed over it
# with TO's owner and mode, so that a cut leaves TO whole and a running TO
# runs on. The copy is root's alone until it has TO's owner and mode.
copy_record() {
  if ! has_record "$1" || ! has_record "$2"; then
    echo "${DPKG_MAINTSCRIPT_PACKAGE:-pmwarden}: cannot carry the settings record of $1 to $2: one of them holds none" >&2
    return 1
  fi
  size=$(wc -c <"$2")
  new="$2.pmw-new"
  if (umask 077 && { head -c "$((size - 512))" "$2" && tail -c 512 "$1"; } >"$new") &&
    chown --reference="$2" "$new" && chmod --reference="$2" "$new" && sync "$new" && mv -f "$new" "$2"; then
    return 0
  fi
  rm -f "$new"
  echo "${DPKG_MAINTSCRIPT_PACKAGE:-pmwarden}: cannot write the settings record of $1 into $2, which holds the password" >&2
  return 1
}

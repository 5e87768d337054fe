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

# copy_record FROM TO: the record at the end of FROM becomes TO's, as the
# programs write theirs: a copy of TO beside it, flushed, renamed over it
# with TO's mode, so that a cut leaves TO whole and a running TO runs on.
copy_record() {
  if ! has_record "$1" || ! has_record "$2"; then
    echo "${DPKG_MAINTSCRIPT_PACKAGE:-pmwarden}: cannot carry the settings record of $1 to $2: one of them holds none" >&2
    return 1
  fi
  size=$(wc -c <"$2")
  if { head -c "$((size - 512))" "$2" && tail -c 512 "$1"; } >"$2.pmw-new" &&
    chmod --reference="$2" "$2.pmw-new" && sync "$2.pmw-new" && mv -f "$2.pmw-new" "$2"; then
    return 0
  fi
  rm -f "$2.pmw-new"
  echo "${DPKG_MAINTSCRIPT_PACKAGE:-pmwarden}: cannot write the settings record of $1 into $2, which holds the password" >&2
  return 1
}

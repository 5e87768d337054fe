# Sourced by the root tests: the ordinary account they work against.
# make_test_account NAME makes it (useradd), retrying while another test
# making its own holds the account files' lock; the test fails when it
# cannot. Needs root, useradd and a fail function of the caller's.
make_test_account() {
  [ "$(id -u)" -eq 0 ] || fail "this test must run as root (CI does)"
  command -v useradd >/dev/null || fail "useradd is missing: the test cannot make its account"
  local attempt
  for attempt in $(seq 20); do
    useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "could not make the test account $1"
}

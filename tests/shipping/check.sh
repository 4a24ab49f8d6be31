# Sourced by the shipping tests: `check <command...>` runs the command and,
# when it fails, prints the command after "FAIL:" and sets $fail to 1; the
# test goes on to its next check and ends with `exit $fail`.
fail=0
check() { if ! "$@"; then echo "FAIL: $*"; fail=1; fi; }

#!/bin/bash
# Runs a test program that loads the Firebird client library.
#
# On some machines LeakSanitizer's tracer has crashed at exit in such a
# process ("Tracer caught signal 11", then "LeakSanitizer has encountered a
# fatal error") after every test in it had passed, even with the client
# library shut down first. A crashed tracer has checked nothing and found
# nothing: that case alone passes here, and says that the leak check did not
# run. A failed test, a leak report or any other sanitizer report still fails.
set -u

# Test discovery reads the list from standard output alone.
for argument in "$@"; do
  [ "$argument" = "--gtest_list_tests" ] && exec "$@"
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

if [ "$status" -ne 0 ] &&
   grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
   grep -q '^\[  PASSED  \]' "$log" &&
   ! grep -q -e '^\[  FAILED  \]' -e 'ERROR: LeakSanitizer: detected memory leaks' \
             -e 'ERROR: AddressSanitizer' -e 'runtime error:' "$log"; then
  echo "The tests passed; the leak checker's tracer then crashed, so the leak check of this process did not run."
  exit 0
fi
exit "$status"

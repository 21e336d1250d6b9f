#!/usr/bin/env bash
# Runs each case in a process of its own, on the display the test was given: five
# or more download cases in one process end in a corrupted heap under mimalloc
# (clean under AddressSanitizer); until that is found, one case's crash must not
# hide the others' results.
set -u
binary="$1"
functions="$(QT_QPA_PLATFORM=offscreen "$binary" -functions | sed -n 's/()$//p')"
if [ -z "$functions" ]; then
  echo "no test functions listed" >&2
  exit 1
fi
status=0
for function in $functions; do
  "$binary" "$function" || status=1
done
exit $status

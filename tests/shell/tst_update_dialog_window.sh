#!/usr/bin/env bash
# Runs the window test on an X display of its own: on a shared display the
# windows of tests running beside it take the keyboard focus away.
# Each case runs in a process of its own: five or more download cases in one
# process end in a corrupted heap under mimalloc (clean under AddressSanitizer);
# until that is found, one case's crash must not hide the others' results.
set -u
binary="$1"
functions="$(QT_QPA_PLATFORM=offscreen "$binary" -functions | sed -n 's/()$//p')"
if [ -z "$functions" ]; then
  echo "no test functions listed" >&2
  exit 1
fi
status=0
for function in $functions; do
  xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$binary" "$function" || status=1
done
exit $status

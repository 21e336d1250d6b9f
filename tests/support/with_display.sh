#!/usr/bin/env bash
# with_display.sh COMMAND...: runs a window test on an X display of its own, the one way
# every window test gets a display. On a shared display the windows of tests running
# beside it take the keyboard focus away. Xvfb picks a free display number itself
# (-displayfd), so servers started side by side never race for one; it listens on its
# local socket only and goes when the command ends.
set -u
dir="$(mktemp -d)"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
number=""
read -r number <"$dir/display"
if [ -z "$number" ]; then
  echo "with_display: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
unset XAUTHORITY WAYLAND_DISPLAY
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"

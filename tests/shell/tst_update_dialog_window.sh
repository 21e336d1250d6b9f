#!/usr/bin/env bash
# Runs the window test on an X display of its own: on a shared display the
# windows of tests running beside it take the keyboard focus away. All cases
# run in one process: what one case leaves behind must not harm the next.
set -u
binary="$1"
exec xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$binary"

#!/bin/sh
# Runs a command with an X server of its own: Xvfb on a display number it
# picks itself among the free ones (-displayfd), DISPLAY set for the
# command, the server stopped when the command ends. The command's status
# is the script's.
#
# Usage: with_xvfb.sh COMMAND [ARGS...]
set -u
command -v Xvfb >/dev/null || { echo "with_xvfb.sh: no Xvfb (Debian package xvfb)" >&2; exit 1; }
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
tries=0
until [ -s "$dir/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 $xvfb 2>/dev/null; then
    echo "with_xvfb.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(cat "$dir/display")
export DISPLAY
status=0
"$@" || status=$?
exit $status

#!/bin/sh
# The one place that sets Wine up for this project: the environment every
# Windows program of the build, the tests, the demo and the benchmarks runs
# with, and the start and end of a Wine session for one prefix.
#
#   wine-session.sh PREFIX env          the environment, one NAME=value a line
#   wine-session.sh PREFIX run PROG...  runs PROG under wine64 in it
#   wine-session.sh PREFIX wine64       the path of wine64, found here and
#                                       nowhere else (the build asks for it)
#   wine-session.sh PREFIX start        makes the prefix if it is missing, then
#                                       starts a persistent wineserver and the
#                                       session's system processes
#   wine-session.sh PREFIX stop         stops the prefix's wineserver and waits
#
# start and stop keep their output and the caller's descriptors away from the
# processes they leave running: a wineserver that inherited a test's output
# pipe would hold that test open until it exits.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 PREFIX env|run|wine64|start|stop [PROGRAM ARGS...]" >&2; exit 2; }
prefix=$1
what=$2
shift 2

WINEPREFIX=$prefix
WINEDEBUG=-all                   # Wine's own chatter off
WINEDLLOVERRIDES=mscoree,mshtml= # no Mono or Gecko prompts when a prefix is made
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=$(command -v wine64)
wineserver=$(dirname "$wine64")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

case $what in
  env)
    printf 'WINEPREFIX=%s\nWINEDEBUG=%s\nWINEDLLOVERRIDES=%s\n' "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES" ;;
  run)
    exec "$wine64" "$@" ;;
  wine64)
    printf '%s\n' "$wine64" ;;
  start)
    if [ ! -f "$prefix/system.reg" ]; then
      # The new prefix's registry reaches the disk only when the server that
      # made it exits: wait for that before a persistent one takes over.
      "$wine64" wineboot -i </dev/null >/dev/null 2>&1
      "$wineserver" -w </dev/null >/dev/null 2>&1 || true
    fi
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true  # one may be running already
    "$wine64" wineboot </dev/null >/dev/null 2>&1 ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wineserver" -w </dev/null >/dev/null 2>&1 || true ;;
  *)
    echo "$0: unknown command $what" >&2; exit 2 ;;
esac

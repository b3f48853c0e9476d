#!/usr/bin/env bash
# Runs the Windows tests' programs under Wine, in a prefix of the build tree's own: Wine refuses
# a prefix its user does not own, and a prefix shared with other runs would mix their programs.
#
#   wine.sh PREFIX start              makes the prefix if need be, starts its server, sets a
#                                     virtual desktop and warms the server up
#   wine.sh PREFIX stop               ends the server and every program still in the prefix
#   wine.sh PREFIX PROGRAM [ARG...]   runs a program; the exit status is the program's
#
# A display is needed (tools/with-display.sh gives one).
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1")
shift
# Quiet, and no offer to install Wine's .NET or HTML engines into a new prefix.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

case "${1:-}" in
start)
  mkdir -p "$WINEPREFIX"
  # The server, and Wine's services that the first programs start, stay: they must not hold
  # the caller's output (a test runner would wait for them), so they get a log of their own.
  log=$WINEPREFIX/server.log
  # Started once and kept: a server started by each program, with Wine's services, costs
  # seconds a start. It ends 10 minutes after its last program, in case `stop` never comes.
  wineserver -p600 >"$log" 2>&1 </dev/null
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >>"$log" 2>&1 </dev/null
  fi
  # Every window in one virtual desktop: without a window manager of its own, Wine otherwise
  # waits for one at every window.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >>"$log" 2>&1 </dev/null
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
    >>"$log" 2>&1 </dev/null
  wine cmd /c exit >>"$log" 2>&1 </dev/null
  ;;
stop)
  wineserver -k || true
  ;;
*)
  exec wine "$@"
  ;;
esac

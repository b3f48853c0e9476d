#!/usr/bin/env bash
# End-to-end tests: installs Kovalin from a build tree into a temporary prefix and drives its
# windows as a person would (xdotool for keys and clicks, AT-SPI to read the screen), on the
# current display or, without one, on a virtual X server of its own, with a private D-Bus
# session and accessibility bus. Every process and folder it starts goes away at the end.
#
#   tests/e2e/run.sh BUILD_DIR [pytest arguments...]
#
# KOVALIN_SCREENSHOTS=DIR also saves PNGs of the windows into DIR (for the README).
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR [pytest arguments...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ -n "${KOVALIN_SCREENSHOTS:-}" ]; then
  mkdir -p "$KOVALIN_SCREENSHOTS"
  KOVALIN_SCREENSHOTS=$(cd "$KOVALIN_SCREENSHOTS" && pwd)
  export KOVALIN_SCREENSHOTS
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-e2e.XXXXXX")
# Everything started from here carries this mark, so that the clean-up finds exactly those
# processes (services the buses start on demand included) and no other.
marked=(env "KOVALIN_E2E_SESSION=$tmp")

marked_processes() {
  grep -lzxF -- "KOVALIN_E2E_SESSION=$tmp" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

cleanup() {
  local status=$? pid i
  trap - EXIT INT TERM
  for pid in $(marked_processes); do
    kill "$pid" 2>/dev/null || true
  done
  for i in $(seq 50); do
    [ -z "$(marked_processes)" ] && break
    sleep 0.1
  done
  for pid in $(marked_processes); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_until() { # wait_until SECONDS WHAT COMMAND...
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "e2e: $what did not come up within $limit s" >&2
      return 1
    fi
    sleep 0.1
  done
}

# A display: the current one, else a virtual X server that picks a free display number.
if [ -z "${DISPLAY:-}" ]; then
  "${marked[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" \
    >"$tmp/xvfb.log" 2>&1 </dev/null &
  wait_until 20 "the virtual X server" test -s "$tmp/display"
  export DISPLAY=":$(head -n 1 "$tmp/display")"
fi
wait_until 20 "the display $DISPLAY" xdpyinfo

# A home of its own: no settings, recent files or caches of the user's. Settings are kept in
# a key file of this run's own, which starts empty: every setting is GTK's default. GIO
# needs no services.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=keyfile GIO_USE_VFS=local
# The tests read the program's own (Chinese) texts, whatever the caller's language; one test
# starts it under English.
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS SESSION_MANAGER
export PYTHONDONTWRITEBYTECODE=1

# A private session bus, and the accessibility bus beside it.
"${marked[@]}" dbus-daemon --session --nofork --print-address=3 3>"$tmp/bus" >"$tmp/dbus.log" 2>&1 </dev/null &
wait_until 20 "the D-Bus session" test -s "$tmp/bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus")
export DBUS_SESSION_BUS_ADDRESS
"${marked[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/at-spi.log" 2>&1 </dev/null &
a11y_address() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress
}
wait_until 20 "the accessibility bus" a11y_address
AT_SPI_BUS_ADDRESS=$(a11y_address | tr -d ' ')
export AT_SPI_BUS_ADDRESS

# The program as installed; the build tree's own when the tree has no install rules.
if cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 &&
  [ -x "$tmp/prefix/bin/kovalin" ]; then
  export KOVALIN_PROGRAM="$tmp/prefix/bin/kovalin"
else
  echo "e2e: installing failed (see below); testing $build/app/kovalin instead" >&2
  tail -n 5 "$tmp/install.log" >&2
  export KOVALIN_PROGRAM="$build/app/kovalin"
fi
export KOVALIN_BUILD_DIR="$build"
export KOVALIN_TESTPROG="$build/tests/support/kovalin_testprog"
export KOVALIN_TESTLIB="$build/tests/support/libkovalin_testlib.so"
# A sanitizer build runs slower: give every wait more time. (It checks the heap itself.)
if grep -q '^KOVALIN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  export KOVALIN_E2E_SANITIZED=1 KOVALIN_E2E_TIMEOUT_SCALE=3
fi
export TMPDIR="$tmp"

echo "e2e: testing $KOVALIN_PROGRAM on display $DISPLAY"
cd "$source_dir"
# Debian's Python, which has pyatspi, whatever else comes first on PATH.
# In the background, so that a signal to this script ends the run at once.
"${marked[@]}" /usr/bin/python3 -m pytest -q tests/e2e "$@" </dev/null &
status=0
wait $! || status=$?
exit "$status"

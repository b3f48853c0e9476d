#!/usr/bin/env bash
# Starts Kovalin from a build tree. Without a display it starts it on a virtual one, with a
# D-Bus session of its own (GTK's settings and accessibility services need one), waits for
# its window, saves a screenshot, ends it with Escape and says where the picture is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--on-virtual-display" ]; then
  build=${1:-build}
  if [ -n "${DISPLAY:-}" ]; then
    exec "$build/app/kovalin"
  fi
  exec "$here/with-display.sh" "$0" --on-virtual-display "$build"
fi

build=$2
program="$build/app/kovalin"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-run.XXXXXX")
bus=
pid=
cleanup() {
  local status=$?
  for p in $pid $bus; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

# The bus and the services it starts log into a file of their own, not onto the terminal.
dbus-daemon --session --nofork --print-address=3 3>"$tmp/bus" >"$tmp/dbus.log" 2>&1 </dev/null &
bus=$!
for _ in $(seq 100); do [ -s "$tmp/bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus")
export DBUS_SESSION_BUS_ADDRESS

"$program" &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || {
  echo "Kovalin showed no window." >&2
  exit 1
}
sleep 1 # let it paint
shot="$build/kovalin.png"
import -window "$window" "$shot"

# A key goes to the window that has the keyboard focus: press Escape only once that is
# Kovalin's.
for _ in $(seq 100); do
  xdotool windowfocus "$window" 2>/dev/null || true
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
  sleep 0.1
done
if [ "$(xdotool getwindowfocus 2>/dev/null)" != "$window" ]; then
  echo "Kovalin's window never got the keyboard focus." >&2
  exit 1
fi
xdotool key Escape
status=0
timeout 10 tail --pid="$pid" -f /dev/null || { echo "Kovalin did not end on Escape." >&2; status=1; }
wait "$pid" || status=$?
pid=
echo "Kovalin ran on a virtual display and ended with status $status."
echo "Screenshot: $(realpath "$shot")"
exit "$status"

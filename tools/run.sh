#!/usr/bin/env bash
# Starts Kovalin from a build tree. Without a display it starts it on a virtual one, waits
# for its window, saves a screenshot, ends it with Escape and says where the picture is.
set -euo pipefail
build=${1:-build}
program="$build/app/kovalin"
if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

"$program" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || {
  echo "Kovalin showed no window." >&2; exit 1; }
sleep 1 # let it paint
shot="$build/kovalin.png"
import -window "$window" "$shot"
xdotool windowfocus --sync "$window" key Escape
status=0
timeout 10 tail --pid="$pid" -f /dev/null || { echo "Kovalin did not end on Escape." >&2; status=1; }
wait "$pid" || status=$?
echo "Kovalin ran on a virtual display and ended with status $status."
echo "Screenshot: $(realpath "$shot")"
exit "$status"

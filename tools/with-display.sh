#!/usr/bin/env bash
# Runs a command on the current display, or on a virtual X server of its own when there is
# none. The server it starts ends with the command, whether the command passes, fails or is
# interrupted.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-display.XXXXXX")
xvfb=
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server picks a free display number and writes it to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 \
  </dev/null &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with-display: the virtual X server did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "with-display: the virtual X server did not come up within 20 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$tmp/display")"
"$@"

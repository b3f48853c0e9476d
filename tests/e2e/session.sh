# A desktop session of its own, as a user's desktop has one: the current display or a virtual X
# server, a home without the user's settings (every setting is GTK's default), a private D-Bus
# session and the accessibility bus beside it. Sourced by the end-to-end tests' runner and by
# the benchmarks that start Kovalin's windows:
#
#   source tests/e2e/session.sh
#   session_start          # exports DISPLAY, HOME, DBUS_SESSION_BUS_ADDRESS, AT_SPI_BUS_ADDRESS...
#   "${session_marked[@]}" COMMAND   # started so that the end of the session ends it too
#
# $session_dir is the session's own folder. When the sourcing script exits, every process
# started from it (services the buses start on demand included) ends and the folder goes.

session_dir=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-session.XXXXXX")
# Everything started from here carries this mark, so that the clean-up finds exactly those
# processes and no other.
session_marked=(env "KOVALIN_E2E_SESSION=$session_dir")

session_processes() {
  grep -lzxF -- "KOVALIN_E2E_SESSION=$session_dir" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

session_end() {
  local status=$? pid i
  trap - EXIT INT TERM
  for pid in $(session_processes); do
    kill "$pid" 2>/dev/null || true
  done
  for i in $(seq 50); do
    [ -z "$(session_processes)" ] && break
    sleep 0.1
  done
  for pid in $(session_processes); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$session_dir"
  exit "$status"
}
trap session_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_until() { # wait_until SECONDS WHAT COMMAND...
  local limit=$1 what=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "session: $what did not come up within $limit s" >&2
      return 1
    fi
    sleep 0.1
  done
}

session_start() {
  local tmp=$session_dir
  # A display: the current one, else a virtual X server that picks a free display number.
  if [ -z "${DISPLAY:-}" ]; then
    "${session_marked[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
      3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 </dev/null &
    wait_until 20 "the virtual X server" test -s "$tmp/display"
    export DISPLAY=":$(head -n 1 "$tmp/display")"
  fi
  wait_until 20 "the display $DISPLAY" xdpyinfo

  # A home of its own: no settings, recent files or caches of the user's. Settings are kept in
  # a key file of this session's own, which starts empty. GIO needs no services.
  export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"
  export XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache"
  export XDG_RUNTIME_DIR="$tmp/run"
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export GSETTINGS_BACKEND=keyfile GIO_USE_VFS=local
  unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS SESSION_MANAGER

  # A private session bus, and the accessibility bus beside it.
  "${session_marked[@]}" dbus-daemon --session --nofork --print-address=3 3>"$tmp/bus" \
    >"$tmp/dbus.log" 2>&1 </dev/null &
  wait_until 20 "the D-Bus session" test -s "$tmp/bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus")
  export DBUS_SESSION_BUS_ADDRESS
  "${session_marked[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >"$tmp/at-spi.log" 2>&1 </dev/null &
  wait_until 20 "the accessibility bus" session_a11y_address
  AT_SPI_BUS_ADDRESS=$(session_a11y_address | tr -d ' ')
  export AT_SPI_BUS_ADDRESS
}

session_a11y_address() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress
}

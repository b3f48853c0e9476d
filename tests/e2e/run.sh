#!/usr/bin/env bash
# End-to-end tests: installs Kovalin from a build tree into a temporary prefix and drives its
# windows as a person would (xdotool for keys and clicks, AT-SPI to read the screen), on the
# current display or, without one, on a virtual X server of its own, with a private D-Bus
# session and accessibility bus (session.sh). Every process and folder it starts goes away at
# the end.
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

# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"
session_start
tmp=$session_dir
marked=("${session_marked[@]}")
# The tests read the program's own (Chinese) texts, whatever the caller's language; one test
# starts it under English.
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=
export PYTHONDONTWRITEBYTECODE=1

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

#!/usr/bin/env bash
# Run by test_as_user.py as the test user, from a copy of this folder the user may read: a
# desktop session of the user's own (session.sh: their session bus and accessibility bus on the
# current display), and in it the window tests of window_as_user.py with the pytest arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/session.sh
source "$here/session.sh"
session_start
cd "$here"
# In the background, so that a signal to this script ends the run at once.
"${session_marked[@]}" /usr/bin/python3 -m pytest -q window_as_user.py "$@" </dev/null &
status=0
wait $! || status=$?
exit "$status"

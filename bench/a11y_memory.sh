#!/usr/bin/env bash
# The memory a refresh of the process list keeps while a screen reader is connected: Kovalin in
# a session with the accessibility bus (tests/e2e/session.sh), refreshed through AT-SPI by a
# client that listens to its events (bench/a11y_memory.py), once without rows that carry a hint
# and once with HINTED processes whose library was replaced on disk. What a refresh keeps is
# measured once the bridge has let go of the cells it sent the client (a11y_memory.py says
# why); what the bridge held until then is shown beside it.
#   bench/a11y_memory.sh BUILD_DIR [REFRESHES] [HINTED]
set -euo pipefail
build=${1:-build-bench}
refreshes=${2:-1000}
hinted=${3:-10}
program="$build/app/kovalin"
testprog="$build/tests/support/kovalin_testprog"
testlib="$build/tests/support/libkovalin_testlib.so"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=tests/e2e/session.sh
source "$here/../tests/e2e/session.sh"
session_start
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=

measure() { # measure HINTED: prints the client's line, keeps the kB per refresh in $per_refresh
  local line
  line=$("${session_marked[@]}" /usr/bin/python3 "$here/a11y_memory.py" "$program" "$1" 10 \
    "$refreshes")
  echo "$line"
  per_refresh=$(sed -n 's/.*, kept \([-0-9.]*\) kB per refresh.*/\1/p' <<<"$line")
}

# The session's first window fills its fresh caches (the shader cache of the GL library GTK
# loads): not what is measured.
"$build/bench/first_window" "$program" >/dev/null
measure 0
without=$per_refresh
# Processes that need a restart: each maps a library of its own that is then replaced by a new
# file renamed over it, as a package update does. They end with the session.
stale="$session_dir/stale"
mkdir -p "$stale"
cp "$testprog" "$testlib" "$stale/"
for i in $(seq "$hinted"); do
  cp "$testlib" "$stale/lib$i.so"
  "${session_marked[@]}" "$stale/$(basename "$testprog")" "$stale/lib$i.so" &
done
for i in $(seq "$hinted"); do
  wait_until 20 "test program $i" grep -qs "$stale/lib$i.so" /proc/[0-9]*/maps
  cp "$testlib" "$stale/lib$i.so.new"
  mv "$stale/lib$i.so.new" "$stale/lib$i.so"
done
measure "$hinted"
awk -v with="$per_refresh" -v without="$without" 'BEGIN {
  printf "a refresh keeps %.2f kB, with rows that carry a hint %.2f kB (goal: at most 0.5 kB); " \
    "the hints %.2f kB more (goal: at most 1 kB)\n", without, with, with - without
}'

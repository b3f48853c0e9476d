#!/usr/bin/env bash
# The Windows benchmarks under Wine, in the build tree's prefix, with their goals:
#   bench/win32/run.sh BUILD_DIR [RUNS] [CROWD]
# RUNS: starts of each program for the first window (30); CROWD: test programs running
# meanwhile (20). Needs a display (tools/with-display.sh gives one).
set -euo pipefail
build=$(realpath "$1")
runs=${2:-30}
crowd=${3:-20}
wine=$(dirname "$0")/../../tests/win32/wine.sh
prefix=$build/wine
windows() { echo "Z:${1//\//\\}"; } # a path of this machine as Wine names it
trap '"$wine" "$prefix" stop' EXIT
"$wine" "$prefix" start
export LC_ALL=zh_CN.UTF-8
echo "== the snapshot against a loop of the same calls, $crowd test programs running"
"$wine" "$prefix" "$build/tests/bench_snapshot.exe" "$crowd"
echo "== the first populated window, best and median of $runs starts each (goal: 1.15x)"
# The bare dialog, the same after the process-status calls a snapshot makes, and Kovalin.
bare=$(windows "$build/tests/bare_dialog.exe")
"$wine" "$prefix" "$build/tests/first_window.exe" "$runs" "$bare" "$bare calls" \
  "$(windows "$build/app/kovalin.exe")" | tee "$build/first_window.txt"
awk 'NR == 1 { bare = $1 } NR == 2 { calls = $1 }
     NR == 3 { printf "kovalin / bare dialog: %.2fx; kovalin / bare dialog with the calls: %.2fx\n",
               $1 / bare, $1 / calls }' "$build/first_window.txt"
echo "== sizes"
du -b "$build"/kovalin-*-setup.exe "$build"/kovalin-*-windows-x64.zip
echo "unpacked: $(du -sb "$build/windows/zip/Kovalin" | cut -f1) bytes"

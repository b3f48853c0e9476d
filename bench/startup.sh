#!/usr/bin/env bash
# Time from start to the first populated window, and the private memory the program then
# holds, at the machine's own population and with 1,000 extra processes.
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-7}
program="$build/app/kovalin"
crowd_program="$build/tests/kovalin_testprog"

if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../tools/with-display.sh" "$0" "$@"
fi

crowd=""
count_processes() { ls -d /proc/[0-9]* 2>/dev/null | wc -l; }
stop_crowd() {
  if [ -n "$crowd" ]; then
    kill -KILL -- "-$crowd" 2>/dev/null || true
    wait "$crowd" 2>/dev/null || true
    crowd=""
    # Gone from /proc before anything else is measured.
    for _ in $(seq 600); do [ "$(count_processes)" -le $((before + 5)) ] && break; sleep 0.1; done
  fi
}
trap stop_crowd EXIT

for extra in 0 1000; do
  if [ "$extra" -gt 0 ]; then
    before=$(count_processes)
    setsid "$crowd_program" "$extra" >/dev/null &
    crowd=$!
    for _ in $(seq 600); do
      [ "$(count_processes)" -ge $((before + extra)) ] && break
      sleep 0.05
    done
    sleep 1
  fi
  processes=$(count_processes)
  "$build/bench/first_window" "$program" >/dev/null # warm the file cache
  results=()
  for _ in $(seq "$runs"); do results+=("$("$build/bench/first_window" "$program")"); done
  printf '%s\n' "${results[@]}" | sort -n | awk -v extra="$extra" -v procs="$processes" '
    { ms[NR] = $1; kb[NR] = $2 }
    END {
      m = int((NR + 1) / 2)
      printf "extra %4d (%d processes): first populated window median %.0f ms (min %.0f, max %.0f); RssAnon %.1f MB\n",
             extra, procs, ms[m], ms[1], ms[NR], kb[m] / 1024
    }'
  stop_crowd
done
echo "goals: populated window within 300 ms, at most 40 MB private memory at 1,000 extra processes"

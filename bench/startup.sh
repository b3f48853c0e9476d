#!/usr/bin/env bash
# Time from start to the first populated window, and the private memory the program then
# holds, at the machine's own population and with 1,000 extra processes.
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-7}
program="$build/app/kovalin"
crowd_program="$build/tests/support/kovalin_testprog"

if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/../tools/with-display.sh" "$0" "$@"
fi

# shellcheck source=bench/crowd.sh
source "$(dirname "$0")/crowd.sh"
trap stop_crowd EXIT

for extra in 0 1000; do
  start_crowd "$crowd_program" "$extra"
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

#!/usr/bin/env bash
# The first populated window: the time from start until Kovalin's window is mapped (it fills its
# list before it shows it), beside the floor, a bare wxWidgets dialog with a native 3-column
# list of 6 rows, a label and 5 buttons (bench/bare_dialog), in Latin and with the main
# window's Chinese texts in its Song face; and the private memory each then holds. All run in a
# desktop session of their own, with the accessibility bus a desktop has (tests/e2e/session.sh),
# at the machine's own population and with 1,000 extra processes.
#   bench/startup.sh BUILD_DIR [RUNS] [BEFORE_BUILD_DIR]
# The programs take turns, RUNS times each; with BEFORE_BUILD_DIR, the Kovalin built there takes
# its turn too (a change's figures, before and after, in the same run). On a machine shared with
# other work a run is often slowed throughout, so the ratio is that of each program's best run;
# medians are shown beside it.
set -euo pipefail
build=${1:-build-bench}
runs=${2:-15}
before=${3:-}
program="$build/app/kovalin"
floor="$build/bench/bare_dialog"
timer="$build/bench/first_window"
crowd_program="$build/tests/support/kovalin_testprog"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=tests/e2e/session.sh
source "$here/../tests/e2e/session.sh"
session_start
# shellcheck source=bench/crowd.sh
source "$here/crowd.sh"
trap 'status=$?; stop_crowd; (exit $status); session_end' EXIT

# Each run: the program's name in the report, then the command.
contenders=(kovalin "$program" floor "$floor" floor_cjk "$floor --chinese")
[ -n "$before" ] && contenders+=(before "$before/app/kovalin")
for extra in 0 1000; do
  start_crowd "$crowd_program" "$extra"
  processes=$(count_processes)
  for ((i = 1; i < ${#contenders[@]}; i += 2)); do
    # shellcheck disable=SC2086 # the command's words
    "$timer" ${contenders[i]} >/dev/null # the file cache warm for all
  done
  for _ in $(seq "$runs"); do
    for ((i = 0; i < ${#contenders[@]}; i += 2)); do
      # shellcheck disable=SC2086
      echo "${contenders[i]} $("$timer" ${contenders[i + 1]})"
    done
  done | awk -v extra="$extra" -v procs="$processes" '
    { ms[$1, ++n[$1]] = $2; kb[$1, n[$1]] = $3 }
    function sort(p,   i, j, t) {
      for (i = 2; i <= n[p]; i++)
        for (j = i; j > 1 && ms[p, j - 1] > ms[p, j]; j--) {
          t = ms[p, j]; ms[p, j] = ms[p, j - 1]; ms[p, j - 1] = t
          t = kb[p, j]; kb[p, j] = kb[p, j - 1]; kb[p, j - 1] = t
        }
    }
    function median(p) { return int((n[p] + 1) / 2) }
    END {
      sort("kovalin"); sort("floor"); sort("floor_cjk"); sort("before")
      k = median("kovalin"); f = median("floor"); c = median("floor_cjk")
      printf "extra %4d (%d processes): first populated window best %.0f ms, median %.0f ms; " \
             "the floor best %.0f ms, median %.0f ms (%.2fx); with the Chinese texts best %.0f ms, " \
             "median %.0f ms (%.2fx); RssAnon %.1f MB, the Chinese floor %.1f MB (%.2fx)\n",
             extra, procs, ms["kovalin", 1], ms["kovalin", k], ms["floor", 1], ms["floor", f],
             ms["kovalin", 1] / ms["floor", 1], ms["floor_cjk", 1], ms["floor_cjk", c],
             ms["kovalin", 1] / ms["floor_cjk", 1], kb["kovalin", k] / 1024,
             kb["floor_cjk", c] / 1024, kb["kovalin", k] / kb["floor_cjk", c]
      if (n["before"]) {
        b = median("before")
        printf "  before: best %.0f ms, median %.0f ms (%.2fx the Chinese floor); RssAnon %.1f MB " \
               "(%.2fx)\n", ms["before", 1], ms["before", b], ms["before", 1] / ms["floor_cjk", 1],
               kb["before", b] / 1024, kb["before", b] / kb["floor_cjk", c]
      }
    }'
  stop_crowd
done
echo "goals: within 1.1x the floor with the Chinese texts (best to best) at the machine's" \
  "population, private memory within 1.3x that floor's; populated window within 300 ms," \
  "at most 40 MB private memory at 1,000 extra processes"

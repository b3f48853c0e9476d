# Sourced by the benchmark scripts: a crowd of extra processes, the test program started with a
# count in a session of its own, and ended with that session.
#   start_crowd PROGRAM EXTRA    (nothing is started for 0)
#   stop_crowd                   (also safe when nothing was started)
crowd=""
crowd_before=0
count_processes() { ls -d /proc/[0-9]* 2>/dev/null | wc -l; }
start_crowd() {
  local program=$1 extra=$2
  crowd_before=$(count_processes)
  [ "$extra" -gt 0 ] || return 0
  setsid "$program" "$extra" >/dev/null &
  crowd=$!
  for _ in $(seq 600); do
    [ "$(count_processes)" -ge $((crowd_before + extra)) ] && break
    sleep 0.05
  done
  sleep 1
}
stop_crowd() {
  [ -n "$crowd" ] || return 0
  kill -KILL -- "-$crowd" 2>/dev/null || true
  wait "$crowd" 2>/dev/null || true
  crowd=""
  # Gone from /proc before anything else is measured.
  for _ in $(seq 600); do
    [ "$(count_processes)" -le $((crowd_before + 5)) ] && break
    sleep 0.1
  done
}

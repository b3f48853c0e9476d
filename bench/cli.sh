#!/usr/bin/env bash
# The command line beside lsof and beside the snapshot's floor, at the machine's own population
# and with 1,000 extra processes, in one run: `kovalin --who-loaded FILE` against `lsof -n
# FILE`, and `kovalin --stale` against lsof's deleted mappings (its DEL lines). The floor is a
# program that only opens each process, reads its executable link, and reads and parses its
# maps as the snapshot does. Then `kovalin --stale --openmetrics` beside `kovalin --stale`, run
# in turns, each at its best.
#   bench/cli.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-30}
program="$build/app/kovalin"
floor="$build/bench/snapshot_floor"
crowd_program="$build/tests/support/kovalin_testprog"
file=$(readlink -f "$(ldconfig -p | awk '/libc\.so\.6 .*x86-64/ {print $NF; exit}')")

# shellcheck source=bench/crowd.sh
source "$(dirname "$0")/crowd.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-bench.XXXXXX")
trap 'stop_crowd; rm -rf "$tmp"' EXIT

for extra in 0 1000; do
  start_crowd "$crowd_program" "$extra"
  processes=$(count_processes)
  echo "== extra $extra ($processes processes), file $file"
  # Without a shell in between (-N), but for lsof's pipeline, which needs one.
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$tmp/$extra.json" \
    -n floor "$floor" \
    -n "kovalin --who-loaded" "$program --who-loaded $file" \
    -n "lsof -n FILE" "lsof -n $file" \
    -n "kovalin --stale" "$program --stale" \
    -n "lsof -n | DEL" "sh -c 'lsof -n | grep -w DEL || true'" >"$tmp/$extra.log" 2>&1 ||
    { cat "$tmp/$extra.log" >&2; exit 1; }
  python3 - "$tmp/$extra.json" "$extra" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
median = {name: r["median"] * 1000 for name, r in results.items()}
for name, ms in median.items():
    r = results[name]
    print(f"  {name:22} median {ms:8.2f} ms  (min {r['min'] * 1000:.2f}, max {r['max'] * 1000:.2f})")
f = median["floor"]
for ours, theirs in (("kovalin --who-loaded", "lsof -n FILE"), ("kovalin --stale", "lsof -n | DEL")):
    print(f"  {ours}: {median[theirs] / median[ours]:.1f}x faster than {theirs} (goal >= 3), "
          f"{median[ours] / f:.2f}x the floor (goal <= 1.30)")
PY
  # The Prometheus text beside the tab-separated lines: in turns, so that whatever else the
  # machine does falls on both alike, each at its best of the runs (the least disturbed).
  python3 - "$program" "$runs" <<'PY'
import subprocess, sys, time
program, runs = sys.argv[1], int(sys.argv[2])
commands = {"kovalin --stale": [program, "--stale"],
            "kovalin --stale --openmetrics": [program, "--stale", "--openmetrics"]}
times = {name: [] for name in commands}
for _ in range(runs * 2):
    for name, argv in commands.items():
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times[name].append((time.perf_counter() - start) * 1000)
for name, ms in times.items():
    ms.sort()
    print(f"  {name:30} best {ms[0]:8.2f} ms  (median {ms[len(ms) // 2]:.2f}, {len(ms)} runs in turns)")
best = {name: ms[0] for name, ms in times.items()}
print(f"  kovalin --stale --openmetrics: {best['kovalin --stale --openmetrics'] / best['kovalin --stale']:.3f}x "
      "kovalin --stale (goal <= 1.10)")
PY
  stop_crowd
done

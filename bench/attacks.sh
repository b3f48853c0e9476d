#!/usr/bin/env bash
# What one process of an ordinary user can make Kovalin's reading cost: measured as root, with
# the test program run as the user nobody (uid 65534) to do it.
#  (a) Time. One process maps 60,000 hard links of one executable 4 KiB file, under 240-byte
#      names. `cat` of its maps, `kovalin --list`, `--stale --openmetrics`, `--who-loaded` libc,
#      and the window's snapshot through the helper (bench/window_standin), each one run and
#      then RUNS runs, without and with that process. Goal: with at most without + 2.5 times
#      `cat` of its maps, best against best.
#  (b) Memory. Processes that each map 60,000 distinct 1-byte files under paths of some 3,800
#      bytes (15 nested folders of 250 letters). The peak of `kovalin --list` (bench/peak_memory),
#      of the helper and of the window's side of it as it takes a snapshot, without, with one and
#      with two such processes. Goal: each at most 64 MiB above its peak without, and the window
#      keeps its helper.
#  (c) Verification. A sparse file of 1 TiB bound over a package's file (/bin/ls) in a mount
#      namespace of nobody's own and mapped there: `kovalin --verify PID` of that process, beside
#      the same for a process of nobody that maps the package's own file. Goal: within 2x, best
#      against best (it was read whole: hours).
# PASS or FAIL is printed beside each goal, and it exits 0 either way: it measures, the tests
# test.
#   bench/attacks.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-10}
files=60000
program="$build/app/kovalin"
standin="$build/bench/window_standin"
peak="$build/bench/peak_memory"
libc=$(readlink -f "$(ldconfig -p | awk '/libc\.so\.6 .*x86-64/ {print $NF; exit}')")
[ "$(id -u)" -eq 0 ] || { echo "attacks.sh: run as root: it starts processes as nobody" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-attacks.XXXXXX")
chmod 755 "$tmp"
attackers=()
stop_attackers() {
  local pid
  for pid in "${attackers[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  attackers=()
}
trap 'stop_attackers; rm -rf "$tmp"' EXIT
# Started in the background, the attackers ignore Ctrl-C: the exit above ends them.
trap 'exit 130' INT
trap 'exit 143' TERM

# The test program and its library where nobody may run them, whatever the build tree's modes.
cp "$build/tests/support/kovalin_testprog" "$build/tests/support/libkovalin_testlib.so" "$tmp/"
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# start_attacker FOLDER: a process of nobody that maps every file in FOLDER, waited for until
# its maps has them all.
start_attacker() {
  local folder=$1 pid mapped
  "${as_nobody[@]}" "$tmp/kovalin_testprog" --folder "$folder" &
  pid=$!
  attackers+=("$pid")
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || echo "attacks.sh: the test program exited with $?" >&2; exit 1; }
    mapped=$(grep -c -F "$folder/" "/proc/$pid/maps" 2>/dev/null || true)
    [ "$mapped" -ge "$files" ] && { attacker=$pid; return 0; }
    sleep 0.2
  done
  echo "attacks.sh: the test program mapped $mapped of $files files" >&2
  exit 1
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), kernel $(uname -r)," \
  "vm.max_map_count $(cat /proc/sys/vm/max_map_count); $runs runs of each after one more"

# (a) One file under 60,000 names in one folder.
links="$tmp/links"
python3 - "$links" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.mkdir(folder, 0o755)
names = [f"{i:06d}".ljust(240, "l") for i in range(count)]
fd = os.open(f"{folder}/{names[0]}", os.O_WRONLY | os.O_CREAT, 0o755)
os.write(fd, b"\0" * 4096)
os.close(fd)
at = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
for name in names[1:]:
    os.link(names[0], name, src_dir_fd=at, dst_dir_fd=at)
PY
# time_commands NAME [PID]: the command line's runs into $tmp/NAME.json, the window's into
# $tmp/NAME.standin; with PID, `cat` of its maps among them.
time_commands() {
  local name=$1 cat=()
  [ $# -lt 2 ] || cat=(-n "cat maps" "cat /proc/$2/maps")
  hyperfine -N -i --style basic --warmup 1 --runs "$runs" --export-json "$tmp/$name.json" \
    "${cat[@]}" \
    -n "kovalin --list" "$program --list" \
    -n "kovalin --stale --openmetrics" "$program --stale --openmetrics" \
    -n "kovalin --who-loaded" "$program --who-loaded $libc" >"$tmp/$name.log" 2>&1 ||
    { cat "$tmp/$name.log" >&2; exit 1; }
  "$standin" "$runs" >"$tmp/$name.standin"
}
time_commands without
start_attacker "$links"
time_commands with "$attacker"
maps_bytes=$(wc -c <"/proc/$attacker/maps")
stop_attackers
rm -rf "$links"
python3 - "$tmp" "$files" "$maps_bytes" "$libc" <<'PY'
import json, sys
tmp, files, maps_bytes, libc = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def best_median(ms):
    ms = sorted(ms)
    return ms[0], ms[len(ms) // 2]
def load(name):
    runs = {}
    for r in json.load(open(f"{tmp}/{name}.json"))["results"]:
        failed = sum(1 for code in r["exit_codes"] if code != 0)
        runs[r["command"]] = ([t * 1000 for t in r["times"]], failed)
    words = dict(w.split("=", 1) for w in open(f"{tmp}/{name}.standin").read().split())
    runs["window's snapshot (helper)"] = ([float(t) for t in words["snapshot_ms"].split(",")], 0)
    return runs
without, with_ = load("without"), load("with")
cat_best, cat_median = best_median(with_.pop("cat maps")[0])
print(f"(a) {files:,} hard links of one file under 240-byte names, mapped by one process of "
      f"nobody (its maps {maps_bytes / 1e6:.1f} MB); best (median) in ms; --who-loaded {libc}")
print(f"  {'cat of its maps':30} {'':23} with {cat_best:9.2f} ({cat_median:.2f})")
for name, (times, failed) in without.items():
    b0, m0 = best_median(times)
    b1, m1 = best_median(with_[name][0])
    goal = b0 + 2.5 * cat_best
    note = "".join(f", {n} of its runs {w} exited non-zero"
                   for n, w in ((failed, "without"), (with_[name][1], "with")) if n)
    print(f"  {name:30} without {b0:7.2f} ({m0:7.2f})  with {b1:9.2f} ({m1:.2f})  "
          f"goal <= {goal:.2f}: {'PASS' if b1 <= goal else 'FAIL'}{note}")
PY

# (b) 60,000 files under paths of some 3,800 bytes.
deep=$(python3 - "$tmp/deep" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.mkdir(folder, 0o755)
at = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
for letter in "abcdefghijklmno":
    os.mkdir(letter * 250, 0o755, dir_fd=at)
    at = os.open(letter * 250, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
    folder += "/" + letter * 250
for i in range(count):
    fd = os.open(f"{i:05d}", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=at)
    os.write(fd, b"\0")
    os.close(fd)
print(folder)
PY
)
[ $(( ${#deep} + 6 )) -lt 4096 ] || { echo "attacks.sh: $tmp is too deep for paths of 3,800 bytes" >&2; exit 1; }
# measure_memory ATTACKERS: one line of peaks into $tmp/memory.
measure_memory() {
  local status=0
  "$peak" "$tmp/list.peak" "$program" --list >/dev/null 2>"$tmp/list.err" || status=$?
  echo "$1 $(cat "$tmp/list.peak") $status $("$standin" 0)" >>"$tmp/memory"
}
measure_memory 0
start_attacker "$deep"
maps_bytes=$(wc -c <"/proc/$attacker/maps")
measure_memory 1
start_attacker "$deep"
measure_memory 2
stop_attackers
python3 - "$tmp/memory" "$files" "$maps_bytes" "$(( ${#deep} + 6 ))" <<'PY'
import sys
lines, files, maps_bytes, path_bytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
runs = {}
for line in open(lines):
    attackers, list_kb, list_status, *words = line.split()
    words = dict(w.split("=", 1) for w in words)
    words.update(list_kB=list_kb, list_status=list_status)
    runs[int(attackers)] = words
print(f"(b) {files:,} distinct files under {path_bytes:,}-byte paths, mapped by each process of "
      f"nobody (its maps {maps_bytes / 1e6:.1f} MB); peak resident memory in MiB")
for label, key in (("kovalin --list", "list_kB"), ("kovalin-helper", "helper_peak_kB"),
                   ("window (its side of the helper)", "window_peak_kB")):
    without = int(runs[0][key]) / 1024
    cells = [f"  {label:32} without {without:7.1f}"]
    for n, count in ((1, "one"), (2, "two")):
        mib = int(runs[n][key]) / 1024
        cells.append(f"with {count} {mib:7.1f} {'PASS' if mib <= without + 64 else 'FAIL'}")
    print("  ".join(cells) + f"  (goal <= {without + 64:.1f})")
cells = [f"  {'the window keeps its helper':32} without {'yes' if runs[0]['helper_kept'] == '1' else 'no':>7}"]
for n, count in ((1, "one"), (2, "two")):
    kept = runs[n]["helper_kept"] == "1"
    cells.append(f"with {count} {'yes' if kept else 'no':>7} {'PASS' if kept else 'FAIL'}")
print("  ".join(cells))
for n in (0, 1, 2):
    r = runs[n]
    print(f"  with {n}: the window's snapshot {r['processes']} processes, {r['files']} files; "
          f"kovalin --list exited {r['list_status']}")
PY

# (c) A file of any size in a package's place.
truncate -s 1T "$tmp/huge"
chmod 644 "$tmp/huge"
"${as_nobody[@]}" unshare -Urm sh -c "mount --bind '$tmp/huge' /bin/ls && exec '$tmp/kovalin_testprog' /bin/ls" &
bound=$!
attackers+=("$bound")
"${as_nobody[@]}" "$tmp/kovalin_testprog" /bin/ls &
calm=$!
attackers+=("$calm")
for _ in $(seq 100); do
  grep -q -F /usr/bin/ls "/proc/$bound/maps" 2>/dev/null && grep -q -F /usr/bin/ls "/proc/$calm/maps" && break
  sleep 0.1
done
hyperfine -N -i --style basic --warmup 1 --runs "$runs" --export-json "$tmp/verify.json" \
  -n "its own file" "timeout 120 $program --verify $calm" \
  -n "a file of 1 TiB bound over it" "timeout 120 $program --verify $bound" >"$tmp/verify.log" 2>&1 ||
  { cat "$tmp/verify.log" >&2; exit 1; }
stop_attackers
python3 - "$tmp/verify.json" <<'PY'
import json, sys
runs = {r["command"]: sorted(t * 1000 for t in r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
calm, bound = runs["its own file"], runs["a file of 1 TiB bound over it"]
print("(c) kovalin --verify of a process of nobody mapping /bin/ls; best (median) in ms")
print(f"  {'its own file':32} {calm[0]:8.2f} ({calm[len(calm) // 2]:.2f})")
print(f"  {'a file of 1 TiB bound over it':32} {bound[0]:8.2f} ({bound[len(bound) // 2]:.2f})  "
      f"goal <= {2 * calm[0]:.2f}: {'PASS' if bound[0] <= 2 * calm[0] else 'FAIL'}")
PY

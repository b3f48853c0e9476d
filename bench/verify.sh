#!/usr/bin/env bash
# `kovalin --verify` of every process beside its floor, in turns, each at its best: the floor is
# md5sum over the distinct files that run hashed (as --verify lists them: the ones it held
# against a sum), plus cat of every package's .md5sums and .list files, the index it reads.
# Both read what the page cache holds, the floor in one process for each, as a script would.
#   bench/verify.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build-bench}
runs=${2:-15}
program="$build/app/kovalin"
python3 - "$program" "$runs" <<'PY'
import glob, subprocess, sys, time
program, runs = sys.argv[1], int(sys.argv[2])
info = sorted(glob.glob("/var/lib/dpkg/info/*.md5sums") + glob.glob("/var/lib/dpkg/info/*.list"))

def verify():
    start = time.perf_counter()
    out = subprocess.run([program, "--verify"], stdout=subprocess.PIPE, check=False).stdout
    took = time.perf_counter() - start
    files = set()
    for line in out.decode("utf-8", "surrogateescape").splitlines():
        fields = line.split("\t")
        if len(fields) == 6 and fields[2] in ("matches", "differs"):
            files.add(fields[1])
    return took, sorted(files)

def floor(files):
    start = time.perf_counter()
    subprocess.run(["md5sum", "--", *files], stdout=subprocess.DEVNULL, check=True)
    subprocess.run(["cat", *info], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

ours, theirs, ratios, sizes = [], [], [], []
verify()  # the page cache warmed for both
for _ in range(runs):
    took, files = verify()
    base = floor(files)
    ours.append(took * 1000)
    theirs.append(base * 1000)
    ratios.append(took / base)
    sizes.append(len(files))
for name, ms in (("kovalin --verify", ours), ("md5sum + cat (floor)", theirs)):
    s = sorted(ms)
    print(f"  {name:22} best {s[0]:8.2f} ms  (median {s[len(s) // 2]:.2f}, {len(s)} runs in turns)")
ratios.sort()
print(f"  distinct files hashed: {min(sizes)} to {max(sizes)}; index files: {len(info)}")
print(f"  kovalin --verify: {min(ours) / min(theirs):.3f}x the floor at best, "
      f"median of the runs' ratios {ratios[len(ratios) // 2]:.3f}x (goal <= 1.10)")
PY

#!/usr/bin/env python3
"""What `make lint` checks, with no finding allowed:

- every C++ file of the tree is formatted as .clang-format says (clang-format 14, check mode);
- clang-tidy 14, as .clang-tidy configures it, over each of the project's translation units in
  BUILD_DIR/compile_commands.json (sources the build generates left out) and the fuzz targets,
  JOBS at a time;
- .clang-tidy's HeaderFilterRegex takes every header of the tree, and none of the system's or
  the toolkit's headers that those units read (clang-tidy's findings in a header it skips are
  never shown).

A cross build (the Windows program, built with MinGW-w64) is checked as well when its build
tree is named: clang-tidy is told the compiler's target and its system headers.

A translation unit that passed is remembered in BUILD_DIR/lint-cache under a hash of what
clang-tidy would read (its preprocessed text, its command, .clang-tidy and the tool's
version), so that a second run checks only what changed.

    tools/lint.py BUILD_DIR [JOBS [CROSS_BUILD_DIR...]]
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CLANG_FORMAT = "clang-format-14"
CLANG_TIDY = "clang-tidy-14"
CXX_SUFFIXES = (".cpp", ".h", ".inc")


def cxx_files():
    """The C++ files git tracks or would track; without git, every one outside the build trees."""
    try:
        listed = subprocess.run(
            ["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            cwd=ROOT, check=True, capture_output=True).stdout.decode().split("\0")
        files = {f for f in listed if f.endswith(CXX_SUFFIXES) and (ROOT / f).is_file()}
    except (OSError, subprocess.CalledProcessError):
        files = {str(p.relative_to(ROOT)) for p in ROOT.rglob("*")
                 if p.suffix in CXX_SUFFIXES and not p.relative_to(ROOT).parts[0].startswith("build")}
    return sorted(files)


def check_format(files):
    print(f"lint: clang-format over {len(files)} files", flush=True)
    result = subprocess.run([CLANG_FORMAT, "--dry-run", "-Werror", *files], cwd=ROOT)
    return result.returncode == 0


def translation_units(build):
    """(source, compile arguments, folder) of each of the project's own units, and the fuzz
    targets, which the build does not compile (with the include path `make fuzz` gives them)."""
    units = []
    for entry in json.load(open(build / "compile_commands.json")):
        folder = Path(entry["directory"])
        source = (folder / entry["file"]).resolve()
        if ROOT in source.parents and build not in source.parents:
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            units.append((source, arguments, folder))
    for fuzz in sorted((ROOT / "fuzz").glob("*.cpp")):
        units.append((fuzz, ["c++", "-std=c++20", f"-I{ROOT}", f"-I{ROOT}/framework/linux",
                             f"-I{ROOT}/platform/linux", "-c", str(fuzz)], ROOT))
    return units


def fingerprint(source, arguments, folder, salt):
    """A hash of everything the unit's check depends on, or None when it cannot be made, and
    the files the unit reads (its line markers name them)."""
    # The compiler's own preprocessor, with the unit's flags but no output file.
    command, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif argument not in ("-c", "-MD", "-MMD"):
            command.append(argument)
    # Comments and line markers kept: a NOLINT and the line it stands on count.
    preprocessed = subprocess.run(command + ["-E", "-C"], cwd=folder, capture_output=True)
    if preprocessed.returncode != 0:
        return None, set()
    digest = hashlib.sha256(salt)
    digest.update(str(source).encode() + b"\0" + "\0".join(arguments).encode() + b"\0")
    digest.update(preprocessed.stdout)
    read = {os.path.normpath(folder / name.decode())
            for name in re.findall(rb'^# \d+ "([^"<][^"]*)"', preprocessed.stdout, re.M)}
    return digest.hexdigest(), read


def cross_arguments(build):
    """clang-tidy's arguments for a cross build: clang's target and the cross compiler's C++
    library, which clang does not find by itself (the C headers it does; the compiler's own
    intrinsics are clang's own). None for a native build."""
    entries = json.load(open(build / "compile_commands.json"))
    if not entries:
        return None
    compiler = (entries[0].get("arguments") or shlex.split(entries[0]["command"]))[0]
    if "mingw32" not in Path(compiler).name:
        return None
    target = subprocess.run([compiler, "-dumpmachine"], capture_output=True, text=True).stdout
    verbose = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], input="",
                             capture_output=True, text=True).stderr.splitlines()
    start = verbose.index("#include <...> search starts here:") + 1
    folders = [f for f in verbose[start:verbose.index("End of search list.")] if "/c++" in f]
    return [f"--extra-arg=--target={target.strip()}"] + [
        f"--extra-arg=-isystem{folder.strip()}" for folder in folders]


def tidy(unit, build, cache, salt, extra):
    """The unit's findings, or "" when it has none, and the files it reads."""
    source, arguments, folder = unit
    stamp = None
    key, read = fingerprint(source, arguments, folder, salt)
    if key:
        stamp = cache / key
        if stamp.exists():
            return "", read
    command = [CLANG_TIDY, "--quiet", "-p", str(build), *extra, str(source)]
    if source.parent == ROOT / "fuzz":
        command += ["--"] + arguments[1:-2]
    result = subprocess.run(command, cwd=ROOT, capture_output=True, text=True)
    output = result.stdout + result.stderr
    if result.returncode != 0:
        return "\n".join(line for line in output.splitlines()
                         if not re.fullmatch(r"\d+ warnings? generated\.", line)) + "\n", read
    if stamp:
        stamp.touch()
    return "", read


def check_header_filter(read):
    """Whether .clang-tidy's HeaderFilterRegex takes every header of the tree and none of the
    files from elsewhere (the system's, the toolkit's) that the units read: a header it skips
    is never checked, and nothing says so."""
    config = (ROOT / ".clang-tidy").read_text()
    header_filter = re.compile(re.search(r"^HeaderFilterRegex: '(.*)'$", config, re.M).group(1))
    own = {str(ROOT / f) for f in cxx_files() if f.endswith((".h", ".inc"))}
    wrong = [f"lint: .clang-tidy's HeaderFilterRegex skips the project header "
             f"{Path(f).relative_to(ROOT)}" for f in sorted(own) if not header_filter.search(f)]
    wrong += [f"lint: .clang-tidy's HeaderFilterRegex takes {f}, which is not the project's"
              for f in sorted(read - own) if header_filter.search(f)]
    for line in wrong:
        print(line)
    return not wrong


def check_tidy(build, jobs):
    extra = cross_arguments(build)
    units = translation_units(build)
    fuzzed = [unit for unit in units if unit[0].parent == ROOT / "fuzz"]
    if extra is not None:  # the fuzz targets are Linux's
        units = [unit for unit in units if unit not in fuzzed]
    cache = build / "lint-cache"
    cache.mkdir(exist_ok=True)
    version = subprocess.run([CLANG_TIDY, "--version"], capture_output=True).stdout
    salt = version + (ROOT / ".clang-tidy").read_bytes() + "".join(extra or []).encode()
    if extra is None:
        print(f"lint: clang-tidy over {len(units) - len(fuzzed)} translation units and the "
              f"{len(fuzzed)} fuzz targets, {jobs} at a time", flush=True)
    else:
        print(f"lint: clang-tidy over the {len(units)} translation units of {build.name}, "
              f"{jobs} at a time", flush=True)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda u: tidy(u, build, cache, salt, extra or []), units))
    findings = [finding for finding, _ in results if finding]
    for finding in findings:
        sys.stdout.write(finding)
    return not findings, set().union(*(read for _, read in results))


def main():
    builds = [Path(sys.argv[1]).resolve()] if len(sys.argv) > 1 else []
    builds += [Path(arg).resolve() for arg in sys.argv[3:]]
    if not builds or not all((build / "compile_commands.json").is_file() for build in builds):
        sys.exit(f"usage: {sys.argv[0]} BUILD_DIR [JOBS [CROSS_BUILD_DIR...]]  "
                 "(each BUILD_DIR: a configured build tree)")
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    formatted = check_format(cxx_files())
    tidied = [check_tidy(build, jobs) for build in builds]
    filtered = check_header_filter(set().union(*(read for _, read in tidied)))
    if formatted and all(ok for ok, _ in tidied) and filtered:
        print("lint: no findings")
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())

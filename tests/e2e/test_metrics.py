"""Restart hints in a fleet's monitoring: `kovalin --stale --openmetrics` as Prometheus's own
checker and parsers read it, with odd names from real processes; served by a real node_exporter
(only its textfile collector, on the loopback), for a crowd of processes too, scraped by a real
Prometheus with limits on its scrape; and the installed timer's service, run once by hand as its
unit file gives it, replacing its file in one step while it is read."""

import contextlib
import ctypes
import json
import os
import re
import shlex
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import urllib.parse
import urllib.request
from pathlib import Path

import pytest
from prometheus_client.openmetrics import parser as openmetrics
from prometheus_client import parser as text_format

import desktop as d
from cli import kovalin
from conftest import PROGRAM, TESTLIB

# Names as a process may have them: spaces, quotes, backslashes, a newline, a tab, bytes that
# are not UTF-8, C1 controls (CSI as a character and as a lone byte), characters beyond ASCII.
ODD_NAMES = ["kv space", 'kv "quoted"', "kv\\back\\slash", "kv\nnew line", "kv\ttab",
             os.fsdecode(b"kv-\xff\xfe-b\xe9n"), "kv-\x9bK-" + os.fsdecode(b"\x9b") + "K",
             "kv-\u4e2d\u6587-\xc0"]


def label_value(name):
    """What a label value holds for these bytes: the tab-separated field, with every byte that
    is not UTF-8 as \\xHH too."""
    out = []
    for c in os.fsencode(name).decode("utf-8", "surrogateescape"):
        if "\udc80" <= c <= "\udcff":
            out.append(f"\\x{ord(c) - 0xdc00:02x}")
        elif c in "\\\t\n\r":
            out.append({"\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r"}[c])
        elif ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f:
            out.extend(f"\\x{b:02x}" for b in c.encode())
        else:
            out.append(c)
    return "".join(out)


def samples(text, name):
    """The samples of one metric in Prometheus text, by parsing it as Prometheus's client does."""
    return [s for family in text_format.text_string_to_metric_families(text)
            for s in family.samples if s.name == name]


def stale_series(text):
    return {int(s.labels["pid"]): s for s in samples(text, "kovalin_process_stale_files")}


def replace_library(testprogs, folder, name="kovalin_testprog"):
    """A test program that loaded a library which was then replaced by a rename over it (as an
    update does), and one started after, on the new file."""
    _, library = testprogs.install(folder, name)
    updated = folder / "libupdated.so"
    shutil.copy2(library, updated)
    stale = testprogs.start(folder, name, maps=[updated])
    shutil.copy2(library, f"{updated}.new")
    os.rename(f"{updated}.new", updated)
    fresh = testprogs.start(folder, name, maps=[updated])
    return stale, fresh


def test_metrics_of_processes_with_odd_names(testprogs, workdir):
    procs = {}
    for i, name in enumerate(ODD_NAMES):
        stale, fresh = replace_library(testprogs, workdir / f"metrics-{i}", name)
        procs[name] = (stale, fresh)
    out, _ = kovalin("--stale", "--openmetrics")

    # Prometheus's checker, its parser, and the OpenMetrics parser all take it.
    checked = subprocess.run(["promtool", "check", "metrics"], input=out, capture_output=True)
    assert checked.returncode == 0 and not checked.stdout + checked.stderr, checked
    text = out.decode("utf-8")  # strictly: no byte of a name is left that is not UTF-8
    list(openmetrics.text_string_to_metric_families(text))

    series = stale_series(text)
    for name, (stale, fresh) in procs.items():
        sample = series[stale.pid]
        assert sample.labels["name"] == label_value(name), (name, sample)
        assert sample.labels["path"] == label_value(stale.program), (name, sample)
        assert sample.value == 1
        assert fresh.pid not in series, f"{name!r}: the process of the new file needs a restart"
    [need_restart] = samples(text, "kovalin_processes_need_restart")
    [processes] = samples(text, "kovalin_processes")
    [unreadable] = samples(text, "kovalin_processes_unreadable")
    assert need_restart.value == len(series) >= len(ODD_NAMES)
    assert 2 * len(ODD_NAMES) < processes.value and unreadable.value < processes.value
    [duration] = samples(text, "kovalin_read_duration_seconds")
    assert 0 < duration.value < 60

    # --list: the counts, and no series.
    text = kovalin("--list", "--openmetrics")[0].decode()
    assert samples(text, "kovalin_processes") and not stale_series(text)


def loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def serving(command, url):
    """A server of the test's own, `command`, once it answers at `url`; ended by its process id
    afterwards."""
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)

    def answers():
        assert proc.poll() is None, f"{command[0]} ended: {proc.stderr.read().decode()}"
        try:
            with urllib.request.urlopen(url, timeout=2):
                return True
        except OSError:
            return False
    try:
        d.wait_for(answers, f"{command[0]} did not answer at {url}")
        yield url
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        proc.stderr.close()


def node_exporter(textfiles):
    """A node_exporter on the loopback, with only the textfile collector, reading `textfiles`;
    its metrics' address."""
    port = loopback_port()
    return serving(
        ["prometheus-node-exporter", f"--web.listen-address=127.0.0.1:{port}",
         "--collector.disable-defaults", "--collector.textfile",
         f"--collector.textfile.directory={textfiles}", "--web.disable-exporter-metrics"],
        f"http://127.0.0.1:{port}/metrics")


@contextlib.contextmanager
def prometheus(folder, metrics_url, **limits):
    """A Prometheus on the loopback that scrapes `metrics_url` every second as job "node", with
    the scrape limits given (sample_limit=...), its storage in `folder`; its address."""
    folder.mkdir()
    port = loopback_port()
    target = urllib.parse.urlsplit(metrics_url)
    settings = "".join(f"    {key}: {value}\n" for key, value in limits.items())
    (folder / "prometheus.yml").write_text(
        "global:\n  scrape_interval: 1s\n"
        "scrape_configs:\n  - job_name: node\n"
        f"    metrics_path: {target.path}\n{settings}"
        f"    static_configs:\n      - targets: ['{target.netloc}']\n")
    with serving(["prometheus", f"--config.file={folder / 'prometheus.yml'}",
                  f"--storage.tsdb.path={folder / 'data'}",
                  f"--web.listen-address=127.0.0.1:{port}", "--log.level=warn"],
                 f"http://127.0.0.1:{port}/-/ready"):
        yield f"http://127.0.0.1:{port}"


def last_error(api):
    """Why Prometheus's last scrape of its one target failed."""
    with urllib.request.urlopen(f"{api}/api/v1/targets", timeout=10) as answer:
        return [t["lastError"] for t in json.load(answer)["data"]["activeTargets"]]


def query(api, expression):
    """The instant vector of a PromQL expression, from Prometheus's HTTP API."""
    url = f"{api}/api/v1/query?query={urllib.parse.quote(expression)}"
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.load(answer)["data"]["result"]


def scrape(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read().decode()


def test_node_exporter_serves_the_restart_hints(testprogs, workdir):
    stale, fresh = replace_library(testprogs, workdir / "node-exporter")
    textfiles = workdir / "textfiles"
    textfiles.mkdir()
    kovalin("--stale", "--openmetrics", "--output", textfiles / "kovalin.prom")

    with node_exporter(textfiles) as url:
        text = scrape(url)
    series = stale_series(text)
    assert series[stale.pid].value == 1
    assert series[stale.pid].labels["path"] == stale.program
    assert fresh.pid not in series
    assert [s.value for s in samples(text, "node_textfile_scrape_error")] == [0]
    # What the sample alert rule asks of node_exporter: the file's time, by a name it matches.
    [written] = samples(text, "node_textfile_mtime_seconds")
    assert re.fullmatch(r"(.*/)?kovalin[.]prom", written.labels["file"]), written


def replace(path):
    """A new file renamed over `path`, as an update replaces a library."""
    shutil.copy2(path, f"{path}.new")
    os.rename(f"{path}.new", path)


def group_of(leader):
    """A process and its children."""
    found = {leader}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError, ValueError, IndexError):
            if int(Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1]) == leader:
                found.add(int(entry))
    return found


def test_a_crowd_that_needs_a_restart_fits_a_scrape_with_limits(testprogs, workdir):
    # 151 processes with one stale file, the test library the crowd loaded, and three with
    # four under a name and a path far past 256 bytes as written (the name's bytes are not
    # UTF-8: each is \xff, 5 bytes as written).
    crowd = group_of(testprogs.start_crowd(150).pid)
    assert len(crowd) == 151
    replace(workdir / "crowd" / TESTLIB.name)
    name = os.fsdecode(b"kv-" + b"\xff" * 100)
    heavy = []
    for i in range(3):
        folder = workdir / "long" / ("d" * 150) / ("e" * 150) / str(i)
        _, library = testprogs.install(folder, name)
        extra = [folder / f"lib{k}.so" for k in range(3)]
        for path in extra:
            shutil.copy2(library, path)
        heavy.append(testprogs.start(folder, name, maps=extra))
        for path in (library, *extra):
            replace(path)
    textfiles = workdir / "crowd-textfiles"
    textfiles.mkdir()
    kovalin("--stale", "--openmetrics", "--output", textfiles / "kovalin.prom")
    checked = subprocess.run(["promtool", "check", "metrics"],
                             input=(textfiles / "kovalin.prom").read_bytes(), capture_output=True)
    assert checked.returncode == 0 and not checked.stdout + checked.stderr, checked

    # A Prometheus whose limits the crowd would break without the bounds takes the scrape.
    with node_exporter(textfiles) as url, \
            prometheus(workdir / "prometheus", url, sample_limit=130,
                       label_value_length_limit=256) as api:
        text = scrape(url)
        [up] = d.wait_for(lambda: query(api, 'up{job="node"}'), "Prometheus never scraped")
        assert up["value"][1] == "1", f"Prometheus refused the scrape: {last_error(api)}"
        assert len(query(api, "kovalin_process_stale_files")) == 100

    # As node_exporter serves it: 100 series, the others counted.
    assert [s.value for s in samples(text, "node_textfile_scrape_error")] == [0]
    series = stale_series(text)
    [need_restart] = samples(text, "kovalin_processes_need_restart")
    [unlisted] = samples(text, "kovalin_processes_need_restart_unlisted")
    assert len(series) == 100
    assert need_restart.value == 100 + unlisted.value >= len(crowd) + len(heavy)
    # Those with the most stale files first, then the lowest pids.
    for proc in heavy:
        sample = series[proc.pid]
        assert sample.value == 4
        for label, full in (("name", name), ("path", proc.program)):
            value = sample.labels[label]
            assert value.endswith("\u2026") and len(value.encode()) <= 256, (label, value)
            assert label_value(full).startswith(value[:-1]), (label, value)
    listed = crowd & series.keys()
    left = crowd - series.keys()
    assert left and max(listed, default=0) < min(left), (sorted(listed), sorted(left))


# inotify(7), for watching a folder.
IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE = 0x2, 0x8, 0x80, 0x100


class FolderWatch:
    def __init__(self, folder, mask):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        assert self.libc.inotify_add_watch(self.fd, os.fsencode(folder), mask) >= 0

    def events(self):
        """(mask, name) of each event since the last call."""
        found = []
        while True:
            try:
                data = os.read(self.fd, 1 << 16)
            except BlockingIOError:
                return found
            at = 0
            while at < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                found.append((mask, name))
                at += 16 + length

    def close(self):
        os.close(self.fd)


def unit_settings(path):
    """The [Service] settings of a unit file, each name with its values in order."""
    settings = {}
    for line in path.read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            settings.setdefault(key, []).append(value)
    return settings


UNIT = PROGRAM.parent.parent / "lib/systemd/system/kovalin-textfile.service"


def as_the_unit(unit, textfiles, *wrapper):
    """The service's command as the installed unit gives it, run as the unit says: with its
    capabilities, no new privileges, its umask, and its one writable folder (here `textfiles`,
    mounted over node_exporter's folder in a mount namespace of its own). `wrapper` goes
    right before the program."""
    [exec_start] = unit["ExecStart"]
    [folder] = unit["ReadWritePaths"]
    command = shlex.split(exec_start)
    assert command[0] == str(PROGRAM)
    assert os.path.dirname(command[command.index("--output") + 1]) == folder
    assert os.path.isdir(folder), f"{folder} is missing: is prometheus-node-exporter installed?"
    caps = [c.lower().removeprefix("cap_") for c in unit["CapabilityBoundingSet"][0].split()]
    assert unit["NoNewPrivileges"] == ["yes"]
    [umask] = unit["UMask"]
    return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
            'mount --bind "$0" "$1" && umask "$2" && shift 2 && exec "$@"',
            str(textfiles), folder, umask, "setpriv", "--no-new-privs", "--inh-caps=-all",
            "--bounding-set=-all," + ",".join("+" + c for c in caps), *wrapper, *command]


def syscall_set(groups_text, names):
    """The system calls that a unit's SystemCallFilter names stand for (groups expanded)."""
    groups, current = {}, None
    for line in groups_text.splitlines():
        if line.startswith("@"):
            current = groups.setdefault(line.split()[0], [])
        elif current is not None and line.strip() and not line.strip().startswith("#"):
            current.append(line.strip())

    def expand(name):
        return set().union(*map(expand, groups[name])) if name.startswith("@") else {name}
    return set().union(*map(expand, names))


@pytest.mark.skipif(os.geteuid() != 0, reason="the service runs as root")
@pytest.mark.skipif(bool(os.environ.get("KOVALIN_E2E_SANITIZED")),
                    reason="a sanitized program makes the sanitizers' calls (the plain build's "
                    "run checks the program's own), and LeakSanitizer fails under strace")
def test_the_service_makes_no_call_its_unit_forbids(workdir):
    # Without systemd here, its system call filter is checked against every call the service
    # makes (strace), the filter's groups as systemd-analyze expands them.
    unit = unit_settings(UNIT)
    textfiles, trace = workdir / "traced-textfiles", workdir / "service.trace"
    textfiles.mkdir()
    result = subprocess.run(
        as_the_unit(unit, textfiles, "strace", "-f", "-qq", "-o", str(trace)), capture_output=True,
        timeout=120)
    assert result.returncode == 0, result
    made = {re.match(r"\d+ +([a-z0-9_]+)\(", line).group(1)
            for line in trace.read_text(errors="replace").splitlines()
            if re.match(r"\d+ +[a-z0-9_]+\(", line)}
    assert "execve" in made and made & {"renameat", "renameat2"}, sorted(made)
    groups = subprocess.run(["systemd-analyze", "syscall-filter"], capture_output=True,
                            text=True, check=True).stdout
    allowed, denied = set(), set()
    for value in unit["SystemCallFilter"]:
        if value.startswith("~"):
            denied |= syscall_set(groups, value[1:].split())
        else:
            allowed |= syscall_set(groups, value.split())
    assert made <= allowed - denied, f"forbidden: {sorted(made - (allowed - denied))}"
    if unit.get("RestrictAddressFamilies") == ["none"]:
        assert "socket" not in made


@pytest.mark.skipif(os.geteuid() != 0, reason="the service runs as root")
def test_the_timers_service_replaces_its_file_whole(testprogs, workdir):
    unit = unit_settings(UNIT)
    textfiles = workdir / "service-textfiles"
    textfiles.mkdir()
    service = as_the_unit(unit, textfiles)

    # A process of another user, its files in a folder only it may enter: one library
    # replaced, and one still on disk whose name ends like the kernel's mark for a deleted file.
    # (In a folder of its own that the user may reach: the tests' own are closed to others.)
    private = Path(tempfile.mkdtemp(prefix="kovalin-nobody-", dir="/tmp"))
    private.chmod(0o755)
    program, library = testprogs.install(private)
    hidden = private / "hidden"
    hidden.mkdir()
    replaced, named = hidden / "libreplaced.so", hidden / "libnamed.so (deleted)"
    for path in (replaced, named):
        shutil.copy2(library, path)
    os.chown(hidden, 65534, 65534)
    hidden.chmod(0o700)
    other = subprocess.Popen([str(program), str(replaced), str(named)], user=65534, group=65534,
                             stdin=subprocess.DEVNULL)
    try:
        d.wait_for(lambda: os.fsencode(str(named)) in Path(f"/proc/{other.pid}/maps").read_bytes(),
                   "the other user's process did not map its files")
        shutil.copy2(library, f"{replaced}.new")
        os.rename(f"{replaced}.new", replaced)

        # Run over and over while one reader reads the file and inotify watches the folder.
        watch = FolderWatch(textfiles, IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO)
        reads, done = [], threading.Event()

        def read_all_the_time():
            while not done.is_set():
                with contextlib.suppress(FileNotFoundError):
                    reads.append((textfiles / "kovalin.prom").read_bytes())
        reader = threading.Thread(target=read_all_the_time)
        reader.start()
        runs = 15
        try:
            for _ in range(runs):
                result = subprocess.run(service, capture_output=True, timeout=60)
                assert result.returncode == 0, result
                assert result.stdout == b"" and result.stderr == b"", result
        finally:
            done.set()
            reader.join()
        events = watch.events()
        watch.close()

        # Nobody saw a part of the file: every read is a whole text, and the name itself was
        # never written into, only renamed onto, once a run. Nothing else is left.
        assert len(reads) > runs
        for text in reads:
            assert text.startswith(b"# HELP kovalin_processes ") and text.endswith(b"# EOF\n"), \
                text[-200:]
        assert [m for m, name in events if name == "kovalin.prom"] == [IN_MOVED_TO] * runs
        assert os.listdir(textfiles) == ["kovalin.prom"]
        assert (textfiles / "kovalin.prom").stat().st_mode & 0o7777 == 0o644

        # With no more than its capabilities, the service reads the other user's process
        # as root does: one stale file, the replaced one.
        text = (textfiles / "kovalin.prom").read_text()
        series = stale_series(text)[other.pid]
        if series.labels["path"] != str(program):
            pytest.skip(f"the service was given the process's files by paths outside its root "
                        f"({series.labels['path']}, in a chroot): a file named like a deleted "
                        f"one cannot be looked up there to tell")
        assert series.value == 1
    finally:
        other.kill()
        other.wait()
        shutil.rmtree(private)

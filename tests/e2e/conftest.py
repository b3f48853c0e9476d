"""Fixtures: the programs under test (from tests/e2e/run.sh), the test program started and ended
by its process id, and a freshly started Kovalin for each test."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

import pytest

import desktop as d
from kovalin import COUNT, Kovalin, executable_of

HERE = Path(__file__).resolve().parent
BUILD = Path(os.environ.get("KOVALIN_BUILD_DIR", HERE.parent.parent / "build"))
PROGRAM = Path(os.environ.get("KOVALIN_PROGRAM", BUILD / "app" / "kovalin"))
TESTPROG = Path(os.environ.get("KOVALIN_TESTPROG", BUILD / "tests" / "support" / "kovalin_testprog"))
TESTLIB = Path(os.environ.get("KOVALIN_TESTLIB", BUILD / "tests" / "support" / "libkovalin_testlib.so"))


def pytest_configure(config):
    missing = [str(p) for p in (PROGRAM, TESTPROG, TESTLIB) if not p.is_file()]
    if missing:
        raise pytest.UsageError(f"missing {', '.join(missing)}: build first, and run the tests "
                                "through tests/e2e/run.sh BUILD_DIR")
    if not os.environ.get("DISPLAY"):
        raise pytest.UsageError("no DISPLAY: run the tests through tests/e2e/run.sh")


@pytest.fixture(scope="session")
def workdir():
    path = Path(tempfile.mkdtemp(prefix="kovalin-e2e-"))
    yield path
    shutil.rmtree(path, ignore_errors=True)


class Programs:
    """Starts copies of the test program (it loads the test library, then waits to be killed)
    and ends every one of them, by process id, when the test is over."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.procs = []

    def install(self, folder, name="kovalin_testprog"):
        """Copies the test program under `name`, with the library beside it (found through
        its $ORIGIN run path), into `folder`. The copies do not change when the build tree is
        rebuilt while the tests run."""
        folder.mkdir(parents=True, exist_ok=True)
        program = folder / name
        if not program.exists():
            shutil.copy2(TESTPROG, program)
        library = folder / TESTLIB.name
        if not library.exists():
            shutil.copy2(TESTLIB, library)
        return program, library

    def start(self, folder=None, name="kovalin_testprog", maps=()):
        """Starts a copy of the test program that also maps the files `maps` as code, as a
        library is mapped, and waits until it has."""
        program, library = self.install(folder or self.workdir / "bin", name)
        proc = subprocess.Popen([str(program), *map(str, maps)], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        proc.program = str(program)
        proc.library = str(library)

        def loaded():
            if proc.poll() is not None:
                raise AssertionError(f"{program} ended at once with status {proc.returncode}")
            try:
                with open(f"/proc/{proc.pid}/maps", "rb") as mapped:  # paths are bytes
                    text = mapped.read()
                return all(os.fsencode(f) in text for f in (library, *maps))
            except OSError:
                return False
        d.wait_for(loaded, f"{program} (process {proc.pid}) never loaded {library} {maps}")
        return proc

    def start_crowd(self, copies):
        """Starts `copies` test programs at once, in a process group of their own (ended as
        one), and waits until every one has loaded the library."""
        program, library = self.install(self.workdir / "crowd")
        proc = subprocess.Popen([str(program), str(copies)], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        proc.group = proc.pid
        self.procs.append(proc)

        def children_running():
            count = 0
            for entry in os.listdir("/proc"):
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        stat = f.read()
                    if int(stat.rsplit(")", 1)[1].split()[1]) == proc.pid and \
                            executable_of(int(entry)) == str(program):
                        count += 1
                except (OSError, ValueError, IndexError):
                    pass
            return count
        d.wait_for(lambda: children_running() >= copies,
                   lambda: f"only {children_running()} of {copies} test programs started",
                   timeout=d.TIMEOUT * 4)
        return proc

    def stop(self, proc):
        group = getattr(proc, "group", None)
        if proc.poll() is None:
            if group:
                os.killpg(group, signal.SIGKILL)
            else:
                os.kill(proc.pid, signal.SIGKILL)
        proc.wait(timeout=10)
        if group:
            # The copies are reaped by init, in its own time: until then they still count in
            # /proc, and the next test would start on a crowded system.
            d.wait_for(lambda: not members(group), lambda: f"{len(members(group))} test "
                       "programs of the crowd are still there", timeout=d.TIMEOUT * 4)

    def stop_all(self):
        for proc in self.procs:
            self.stop(proc)


def members(group):
    """The processes (zombies included) of a process group."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[2]) == group:
                    found.append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    return found


@pytest.fixture
def testprogs(workdir):
    programs = Programs(workdir)
    yield programs
    programs.stop_all()


@pytest.fixture
def testprog(testprogs):
    """One test program, started before Kovalin."""
    return testprogs.start()


def program_environment():
    """Kovalin's environment. Without the sanitizers, glibc's malloc checking is on, so that a
    heap fault such as a double free ends the program every time, not only when the heap
    happens to be laid out so that glibc notices."""
    env = os.environ.copy()
    if env.get("KOVALIN_E2E_SANITIZED") != "1":
        checker = sorted(glob.glob("/usr/lib/*/libc_malloc_debug.so.0") +
                         glob.glob("/lib/*/libc_malloc_debug.so.0"))
        if checker:
            env["LD_PRELOAD"] = checker[0]
            env["MALLOC_CHECK_"] = "3"
    return env


class KovalinStarter:
    def __init__(self, workdir):
        self.workdir = workdir
        self.started = []

    def __call__(self, count=COUNT, **env):
        """Starts Kovalin in a fresh, empty working folder, with `env` added to its
        environment (GTK_THEME="Adwaita:dark": a user who chose a dark theme). `count`: how
        its count label writes a number, in the language `env` chooses."""
        cwd = self.workdir / "cwd"
        cwd.mkdir(exist_ok=True)
        log = self.workdir / f"kovalin-{len(self.started)}-{os.getpid()}.log"
        app = Kovalin(str(PROGRAM), str(cwd), str(log), {**program_environment(), **env}, count)
        self.started.append(app)
        main = app.main_window()
        app.wait_count_matches(main)
        return app

    def end_all(self):
        for app in self.started:
            app.end()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


@pytest.fixture
def start_kovalin(workdir, request):
    """Starts Kovalin and waits until its list is shown; every Kovalin started is ended. When
    the test fails, what Kovalin printed is shown with it."""
    starter = KovalinStarter(workdir)
    yield starter
    starter.end_all()
    report = getattr(request.node, "report_call", None)
    if report is not None and report.failed:
        for app in starter.started:
            print(f"--- output of Kovalin (process {app.pid}, status {app.proc.returncode}) ---")
            print(app.log())


@pytest.fixture
def kovalin(start_kovalin):
    return start_kovalin()

"""Kovalin run by a desktop user who is not root, with the desktop's own way to root: the system
bus and Debian's polkitd (the bus is started here when none runs), the program's polkit action
naming its installed helper, a user of the test's own and a rule that grants them the action
without a password, or no rule (denied). Everything is put back at the end, whatever happened.

The user's Kovalin runs in the user's own desktop session (session.sh run as that user: their
session bus and accessibility bus, on this display), driven from there by window_as_user.py as
the user's own tools would drive it: a bus of the user's refuses root's connections. This side,
as root, starts the root processes the user will meet and checks what became of them."""

import hashlib
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

import desktop as d
from conftest import PROGRAM, TESTLIB, TESTPROG
from test_loaded_files import loaded_files

HERE = Path(__file__).resolve().parent
USER = "kovalin-e2e-user"
ACTION_ID = "org.kovalin.read-all-processes"
ACTION = Path(f"/usr/share/polkit-1/actions/{ACTION_ID}.policy")
RULE = Path("/etc/polkit-1/rules.d/00-kovalin-e2e-user.rules")
PASSWORD = "Kovalin e2e 口令"  # the user's own, typed into the test's authentication agent
TEMPLATE = HERE.parent.parent / "data" / f"{ACTION_ID}.policy.in"
HELPER = Path("libexec/kovalin/kovalin-helper")  # in the installed prefix


def run_quietly(*args):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=d.TIMEOUT).returncode


def system_bus_answers():
    return run_quietly("dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                       "/", "org.freedesktop.DBus.GetId") == 0


def processes(where):
    """The ids of the processes for which where(pid, uid, ppid, exe) holds."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            uid = os.stat(f"/proc/{entry}").st_uid
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
            except OSError:
                exe = None
            if where(int(entry), uid, ppid, exe):
                found.append(int(entry))
        except (OSError, ValueError, IndexError):
            pass  # gone meanwhile
    return found


def end(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class UserDesktop:
    """The test user, their copy of the installed program, the polkit action and rule, and the
    system bus with its polkitd when this started them. Set up with set_up() (None, or why
    it cannot be), put back with tear_down(), which undoes exactly what set_up() did."""

    def __init__(self):
        self.bus = None
        self.user = None
        self.action = False
        self.xauthority = None
        self.area = None
        self.prefix = None

    def set_up(self):
        if os.geteuid() != 0:
            return "needs root: it adds a user, a polkit action and rule, may start the system bus"
        for tool in ("/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd", "/usr/bin/pkcheck"):
            if not os.access(tool, os.X_OK):
                return f"needs Debian's pkexec and polkitd ({tool}; tools/debian-packages.txt)"
        prefix = PROGRAM.parent.parent
        if not (prefix / HELPER).is_file():
            return f"needs the installed program and its helper ({prefix / HELPER})"
        if ACTION.exists():
            return f"an installed Kovalin's polkit action is in the way ({ACTION})"
        try:
            pwd.getpwnam(USER)
            return f"a user {USER} exists already (left by an interrupted run? userdel it)"
        except KeyError:
            pass
        if not system_bus_answers():
            # A socket or pid file left by a bus that no longer runs would stop a new one.
            for stale in ("/run/dbus/system_bus_socket", "/run/dbus/pid"):
                Path(stale).unlink(missing_ok=True)
            os.makedirs("/run/dbus", 0o755, exist_ok=True)
            started = subprocess.run(["dbus-daemon", "--system", "--fork", "--print-pid"],
                                     capture_output=True, text=True, stdin=subprocess.DEVNULL,
                                     timeout=d.TIMEOUT)
            if started.returncode != 0 or not started.stdout.strip().isdigit():
                return f"could not start the system bus: {started.stderr.strip()}"
            self.bus = int(started.stdout)
            d.wait_for(system_bus_answers, "the system bus started here does not answer")
        # A desktop user has a login shell (pkexec refuses a $SHELL not in /etc/shells).
        if run_quietly("useradd", "--no-create-home", "--shell", "/bin/bash", USER) != 0:
            return f"could not add the user {USER}"
        self.user = pwd.getpwnam(USER)
        setting = subprocess.run(["chpasswd"], input=f"{USER}:{PASSWORD}\n".encode(),
                                 capture_output=True, timeout=d.TIMEOUT)
        if setting.returncode != 0:
            return f"could not give {USER} a password: {setting.stderr.decode().strip()}"

        # What the user may run and read: the installed program copied into a folder of root's
        # that everyone may read (where the tests run, root's folders are private), and the
        # end-to-end tests themselves. Root owns every copy; the user writes only in tmp/.
        self.area = Path(os.path.realpath(tempfile.mkdtemp(prefix="kovalin-as-user-",
                                                            dir="/tmp")))
        self.area.chmod(0o755)
        if os.statvfs(self.area).f_flag & os.ST_NOEXEC:
            return f"{self.area.parent} does not let programs run (mounted noexec)"
        self.prefix = self.area / "prefix"
        shutil.copytree(prefix, self.prefix, symlinks=True)
        shutil.copytree(HERE, self.area / "e2e", symlinks=True,
                        ignore=shutil.ignore_patterns("__pycache__"))
        for program in (TESTPROG, TESTLIB):
            shutil.copy2(program, self.area / program.name)
        tmp = self.area / "tmp"
        tmp.mkdir(mode=0o700)
        os.chown(tmp, self.user.pw_uid, self.user.pw_gid)

        # The action as the package installs it, naming the helper where it is now.
        policy = TEMPLATE.read_text().replace("@KOVALIN_HELPER@", str(self.prefix / HELPER))
        ACTION.write_text(policy)
        self.action = True

        # The user on the display. One that checks who connects takes the display's cookie,
        # which the user is given in a file of their own, as a display manager gives it.
        if not self.as_user_quietly("xdpyinfo"):
            cookie = subprocess.run(["xauth", "extract", "-", os.environ["DISPLAY"]],
                                    capture_output=True, stdin=subprocess.DEVNULL,
                                    timeout=d.TIMEOUT).stdout
            self.xauthority = self.area / "tmp" / "Xauthority"
            self.xauthority.write_bytes(cookie)
            os.chown(self.xauthority, self.user.pw_uid, self.user.pw_gid)
            self.xauthority.chmod(0o600)
            if not cookie or not self.as_user_quietly("xdpyinfo"):
                return f"the user {USER} may not use the display {os.environ['DISPLAY']}"
        return None

    def as_user(self, args, env=None, **kwargs):
        """Starts a program as the user, in an environment of their own."""
        return subprocess.Popen(args, user=self.user.pw_uid, group=self.user.pw_gid,
                                extra_groups=[], env=env or self.environment(),
                                cwd=self.area / "tmp", stdin=subprocess.DEVNULL, **kwargs)

    def as_user_quietly(self, *args):
        proc = self.as_user(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return proc.wait(timeout=d.TIMEOUT) == 0

    def environment(self, **extra):
        """The user's environment as a login gives it, on this display and language, with what
        the tests are told. session.sh gives the user's session its home, buses and folders."""
        env = {key: value for key, value in os.environ.items()
               if key in ("PATH", "LANG", "LC_ALL", "LANGUAGE", "DISPLAY",
                          "PYTHONDONTWRITEBYTECODE", "KOVALIN_E2E_SESSION", "KOVALIN_E2E_SANITIZED",
                          "KOVALIN_E2E_TIMEOUT_SCALE", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
        env.update(USER=USER, LOGNAME=USER, SHELL="/bin/bash", HOME=str(self.area / "tmp"),
                   TMPDIR=str(self.area / "tmp"),
                   KOVALIN_PROGRAM=str(self.prefix / "bin" / PROGRAM.name),
                   KOVALIN_TESTPROG=str(self.area / TESTPROG.name),
                   KOVALIN_TESTLIB=str(self.area / TESTLIB.name), **extra)
        if self.xauthority is not None:
            env["XAUTHORITY"] = str(self.xauthority)
        # The leak checker's suppressions, where the user can read them.
        leaks = os.environ.get("LSAN_OPTIONS", "")
        found = re.search(r"suppressions=([^:]+)", leaks)
        if found and os.path.isfile(found.group(1)):
            copy = self.area / "lsan.supp"
            if not copy.exists():
                shutil.copy2(found.group(1), copy)
            leaks = leaks.replace(found.group(0), f"suppressions={copy}")
        if leaks:
            env["LSAN_OPTIONS"] = leaks
        return env

    def grant(self, how):
        """The rule: "granted" (no password), "password" (the user's own, asked for by an
        authentication agent), or none, "denied" (polkit then wants an administrator in a
        local, active session, and the test's session is neither). Waits until polkitd,
        which reads its rules again when their folder changes, answers the user accordingly:
        pkcheck says 0 authorised, 2 not without asking, 1 not authorised."""
        results = {"granted": ("YES", 0), "password": ("AUTH_SELF", 2), "denied": (None, 1)}
        result, expected = results[how]
        if result:
            RULE.write_text("polkit.addRule(function(action, subject) {\n"
                            f'  if (action.id == "{ACTION_ID}" && subject.user == "{USER}")\n'
                            f"    return polkit.Result.{result};\n}});\n")
        else:
            RULE.unlink(missing_ok=True)

        def answers():
            # pkcheck of the user's own process, as the user.
            check = self.as_user(["/bin/sh", "-c", f"exec pkcheck --action-id {ACTION_ID} "
                                  "--process $$"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            return check.wait(timeout=d.TIMEOUT) == expected
        d.wait_for(answers, f"polkitd does not answer {USER} as {how} for {ACTION_ID}")

    def tear_down(self):
        """Every step is taken, whichever fails; the first failure is raised at the end."""
        failures = []
        for step in (self._end_processes, self._remove_files, self._stop_bus):
            try:
                step()
            except Exception as e:  # the rest is put back all the same
                failures.append(e)
        if failures:
            raise failures[0]

    def _end_processes(self):
        if self.user is None:
            return
        # The user's processes (their session's, if anything was left), then the helper the
        # user's Kovalin started through pkexec: every one started for this test.
        uid = self.user.pw_uid
        helper = str(self.prefix / HELPER) if self.prefix else None
        end(processes(lambda pid, owner, ppid, exe: owner == uid or exe == helper))
        d.wait_for(lambda: not processes(lambda pid, owner, ppid, exe: owner == uid),
                   f"processes of {USER} are left")

    def _remove_files(self):
        RULE.unlink(missing_ok=True)
        if self.action:
            ACTION.unlink()
        if self.user is not None:
            assert run_quietly("userdel", USER) == 0, f"could not remove the user {USER}"
        if self.area is not None:
            shutil.rmtree(self.area)

    def _stop_bus(self):
        if self.bus is None:
            return
        # The polkitd the bus started (bus-activated) is its child.
        end(processes(lambda pid, owner, ppid, exe: ppid == self.bus))
        os.kill(self.bus, signal.SIGTERM)
        d.wait_for(lambda: not os.path.exists(f"/proc/{self.bus}"),
                   f"the system bus started here (process {self.bus}) is still running")
        for stale in ("/run/dbus/system_bus_socket", "/run/dbus/pid"):
            Path(stale).unlink(missing_ok=True)


@pytest.fixture(scope="module")
def user_desktop():
    desktop = UserDesktop()
    try:
        why = desktop.set_up()
        if why is not None:
            pytest.skip(why)
        yield desktop
    finally:
        desktop.tear_down()


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


@pytest.mark.parametrize("case", ["granted", "denied", "password"])
def test_kovalin_as_a_user(case, user_desktop, testprogs, workdir):
    user_desktop.grant(case)
    # Root's processes, their files in a folder only root may read: only the helper can show
    # them to the user, or open their files for the copy.
    private = workdir / "root only"
    files = testprogs.start(private, name="kvtest-root-files")
    target = testprogs.start(private, name="kvtest-root-end")
    assert os.stat(workdir).st_mode & 0o077 == 0, f"{workdir} is not root's alone"
    loaded = loaded_files(files.pid)
    libc = next(p for p in loaded_files(os.getpid()) if os.path.basename(p).startswith("libc."))
    facts = user_desktop.area / f"{case}.json"
    facts.write_text(json.dumps({
        "files": {"pid": files.pid, "name": "kvtest-root-files",
                  "loaded": {path: digest(path) for path in loaded}},
        "end": {"pid": target.pid, "name": "kvtest-root-end"},
        "libc": libc,
        "password": PASSWORD,
        "private": str(private),
        "end_the_helper": str(user_desktop.area / "tmp" / "end-the-helper"),
    }))

    # The user's session and their tests, as the user. The process to be ended is root's
    # child: reaped here as soon as it ends, so that it is gone for the user too.
    output = user_desktop.area / f"{case}.log"
    with open(output, "wb") as log:
        user = user_desktop.as_user(
            ["/bin/bash", str(user_desktop.area / "e2e" / "as-user.sh"), "-k", f"test_{case}"],
            env=user_desktop.environment(KOVALIN_AS_USER_FACTS=str(facts)),
            stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10 * d.TIMEOUT
        # The user's side asks, by a file, for the helper to be ended, as a crash or an
        # administrator would end it.
        asked_to_end = user_desktop.area / "tmp" / "end-the-helper"
        helper = str(user_desktop.prefix / HELPER)
        while user.poll() is None and time.monotonic() < deadline:
            target.poll()
            if asked_to_end.exists():
                end(processes(lambda pid, owner, ppid, exe: exe == helper))
                asked_to_end.unlink()
            time.sleep(d.POLL)
        if user.poll() is None:
            user.send_signal(signal.SIGTERM)  # its session ends with it
            user.wait(timeout=d.TIMEOUT)
    said = output.read_bytes().decode("utf-8", "replace")
    print(said)
    assert user.returncode == 0, f"as {USER} ({case}), status {user.returncode}:\n{said[-6000:]}"

    assert files.poll() is None, f"the root process {files.pid} whose files were copied ended"
    if case == "granted":
        assert target.wait(timeout=d.TIMEOUT) == -signal.SIGKILL
    else:
        assert target.poll() is None, f"denied, yet the root process {target.pid} ended"

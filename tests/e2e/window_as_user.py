"""The window as a desktop user who is not root meets it, run by test_as_user.py as that user in
their own session: before, the user's own processes and the button 全部进程... saying how many
were hidden; granted, every process, the search, End and the copy reaching root's; denied,
the window says so and nothing changes; asked for a password by an authentication agent, the
window answers while the question is open, and each answer does what it says. What root set
up for it is in $KOVALIN_AS_USER_FACTS."""

import hashlib
import json
import os
import queue
import re
import subprocess
import sys
import threading
import time

import pyatspi

import desktop as d
from desktop import wait_for
from kovalin import Kovalin
from test_loaded_files import files_shown, open_loaded_files
from test_search import search

with open(os.environ["KOVALIN_AS_USER_FACTS"]) as facts:
    FACTS = json.load(facts)
ROOT_PIDS = [FACTS["files"]["pid"], FACTS["end"]["pid"]]
BUTTON = "全部进程..."
HIDDEN = re.compile(r"^另有 (\d+) 个进程属于其他用户$")
REFUSED = re.compile(r"\bNot authorized\b")  # pkexec, in English
NOT_AUTHORISED = "未获授权读取全部进程。需要在本机当前的会话中输入管理员的密码。"
NO_AGENT = ("无法询问密码: 没有运行身份验证代理。桌面环境通常会启动一个; "
            "也可以安装并启动 polkit-gnome 或 lxpolkit 等软件包提供的代理。")
NO_PKEXEC = "无法读取全部进程: 没有安装 pkexec。请安装 pkexec 软件包。"
# What the desktop's dialog shows, from the program's polkit action.
ACTION_ID = "org.kovalin.read-all-processes"
ACTION_MESSAGE = "Kovalin 显示并操作所有用户的进程需要认证"
ACTION_ICON = "io.github.kovalin.Kovalin"


def owner(pid):
    """Whose process it is, or None once it has gone."""
    try:
        return os.stat(f"/proc/{pid}").st_uid
    except FileNotFoundError:
        return None


def hidden_from_me():
    """How many processes the user may not read: other users' (kernel threads and zombies have
    nothing to read)."""
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                os.readlink(f"/proc/{entry}/exe")
            except PermissionError:
                count += 1
            except OSError:
                pass
    return count


def pids_listed(table):
    return [int(pid) for pid in table.column("进程ID")]


def all_processes_button(main):
    """The button 全部进程..., or None when it is not shown."""
    return d.find(main, pyatspi.ROLE_PUSH_BUTTON, BUTTON)


def check_before(kovalin):
    """Only the user's processes are listed, and the button says how many others there are.
    Returns the ids listed."""
    main = kovalin.main_window()
    kovalin.wait_count_matches(main)
    listed = pids_listed(kovalin.list(main))
    others = [pid for pid in listed if owner(pid) not in (os.getuid(), None)]
    assert not others, f"as a user, the list shows other users' processes {others}"
    assert kovalin.pid in listed
    assert not set(ROOT_PIDS) & set(listed)

    # Others come and go meanwhile (the machine is shared): the count shown lies between the
    # counts around a refresh, at one of a few tries.
    tries = []
    for _ in range(5):
        before = hidden_from_me()
        kovalin.click_button(main, "刷新")
        kovalin.wait_count_matches(main)
        button = all_processes_button(main)
        assert button is not None, "as a user, with other users' processes hidden, the list " \
            f"shows no button '{BUTTON}'"
        shown = HIDDEN.match(button.description)
        assert shown, f"the button '{BUTTON}' describes itself as '{button.description}'"
        after = hidden_from_me()
        tries.append((before, int(shown.group(1)), after))
        if min(before, after) <= int(shown.group(1)) <= max(before, after):
            return pids_listed(kovalin.list(main))
    raise AssertionError("the button's count of hidden processes against those the user may "
                         f"not read (before, shown, after): {tries}")


def test_granted(kovalin):
    main = kovalin.main_window()
    check_before(kovalin)
    kovalin.click_button(main, BUTTON)
    kovalin.wait_list(main, lambda t: set(ROOT_PIDS) <= set(pids_listed(t)),
                      lambda t: f"after '{BUTTON}', granted, the list ({len(t)} rows) lacks the "
                                f"root processes {ROOT_PIDS}")
    kovalin.wait_count_matches(main)
    wait_for(lambda: all_processes_button(main) is None,
             f"reading every process, the window still shows '{BUTTON}'")
    table = kovalin.list(main)
    for name in ("files", "end"):
        r = table.find_row("进程ID", str(FACTS[name]["pid"]))
        assert table.rows[r][1] == FACTS[name]["name"], table.rows[r]

    # The search finds libc in a process the user may not read (root's, or a system
    # service's): the first that loaded it, and the user's own all started after those. On a
    # busy machine that may be a short-lived one, gone before it can be told whose it was:
    # then the list is refreshed and the search made again.
    def checked(t):
        return [int(t.rows[r][2]) for r in t.checked_rows()]
    for _ in range(5):
        search(kovalin, FACTS["libc"])
        table = kovalin.wait_list(main, lambda t: len(checked(t)) == 1,
                                  lambda t: f"after choosing {FACTS['libc']} the rows checked "
                                            f"are those of {checked(t)}")
        found = checked(table)[0]
        if owner(found) is not None:
            break
        kovalin.click_button(main, "刷新")
        kovalin.wait_count_matches(main)
    assert owner(found) not in (os.getuid(), None), f"{FACTS['libc']} was found in process " \
        f"{found}, of user {owner(found)}, not in another user's"

    # End of a root process: No keeps it, Yes ends it.
    pid = FACTS["end"]["pid"]
    question = f"确定要结束进程{pid} - {FACTS['end']['name']}吗?"
    for answer in ("否(N)", "是(Y)"):
        kovalin.select_row(main, "进程ID", str(pid))
        kovalin.click_button(main, "结束进程")
        box, text, buttons = kovalin.message_box()
        assert (text, sorted(buttons)) == (question, ["否(N)", "是(Y)"])
        d.click(kovalin.button(box, answer))
        kovalin.wait_closed(box, f"the question, answered with {answer},")
        if answer == "否(N)":
            d.settle()
            assert owner(pid) == 0, f"answering {answer} ended the root process {pid}"
    wait_for(lambda: owner(pid) is None, f"the root process {pid} still runs after 是(Y)")
    kovalin.wait_list(main, lambda t: str(pid) not in t.column("进程ID"),
                      lambda t: f"the ended root process {pid} is still listed")

    # A root process's files, which the user may not read, copied into the user's folder:
    # the user's own files, equal to root's byte for byte.
    loaded = FACTS["files"]["loaded"]
    dialog = open_loaded_files(kovalin, FACTS["files"]["pid"])
    paths = files_shown(kovalin, dialog).column("全路径")
    assert sorted(paths) == sorted(loaded)
    folder = os.path.join(os.environ["HOME"], "Root Copies")
    os.mkdir(folder)
    kovalin.click_button(dialog, "复制到...")
    kovalin.choose_in_picker("选择目录", folder)

    def wrong():
        bad = []
        for path, sha in loaded.items():
            copy = os.path.join(folder, os.path.basename(path))
            try:
                with open(copy, "rb") as f:
                    same = hashlib.sha256(f.read()).hexdigest() == sha
                if not same or os.stat(copy).st_uid != os.getuid():
                    bad.append(copy)
            except OSError:
                bad.append(copy)
        return bad
    wait_for(lambda: not wrong(), lambda: f"{folder} lacks the user's own, identical copies of "
             f"{wrong()}")
    assert sorted(os.listdir(folder)) == sorted(os.path.basename(p) for p in loaded)

    # A file the user could reach only through the helper (in root's private folder) is the
    # user's alone; one the user may read anyway keeps its mode, as any copy does.
    umask = os.umask(0o22)
    os.umask(umask)
    modes = {path: os.stat(os.path.join(folder, os.path.basename(path))).st_mode & 0o7777
             for path in loaded}
    expected = {path: 0o600 if path.startswith(FACTS["private"] + "/")
                else os.stat(path).st_mode & 0o777 & ~umask for path in loaded}
    assert modes == expected, {path: (oct(modes[path]), oct(expected[path])) for path in loaded}
    assert 0o600 in modes.values() and len(set(modes.values())) > 1, modes

    # The helper ends (root ends it): both windows read again what the user may.
    asked_to_end = FACTS["end_the_helper"]
    open(asked_to_end, "w").close()
    wait_for(lambda: not os.path.exists(asked_to_end), "root did not end the helper")
    wait_for(lambda: all_processes_button(main) is not None,
             f"the helper ended, yet the window shows no '{BUTTON}'")
    # The process shown is read again as the user may: not at all, which the window says.
    pid = FACTS["files"]["pid"]
    say_and_close(kovalin, f"读取全部进程的助手程序已结束, 无法再读取进程 {pid} 加载的文件。"
                  "可以在主窗口中按 全部进程... 再次请求。", "the helper ended")
    assert (kovalin.list(dialog).rows, kovalin.count_label(dialog)) == ([], "0个"), \
        "the helper ended, yet root's files are listed"


def alerts(kovalin):
    return [w for w in kovalin.windows() if w.getRole() == pyatspi.ROLE_ALERT]


def say_and_close(kovalin, text, what):
    """The message box that says `text`, closed with its one button."""
    box, said, buttons = kovalin.message_box()
    assert (said, buttons) == (text, ["确定"]), f"{what}: the message box said {said!r}"
    d.click(kovalin.button(box, "确定"))
    kovalin.wait_closed(box, f"{what}: the message box")


def test_denied(kovalin):
    main = kovalin.main_window()
    listed = set(check_before(kovalin))
    kovalin.click_button(main, BUTTON)

    # pkexec, started by the button, says no (not a local, active session); the window says
    # so, and nothing else changes.
    say_and_close(kovalin, NOT_AUTHORISED, "denied")
    assert REFUSED.search(kovalin.log()), f"pkexec said no refusal: {kovalin.log()}"
    kovalin.wait_count_matches(main)
    assert all_processes_button(main) is not None, f"denied, the button '{BUTTON}' went"
    now = set(pids_listed(kovalin.list(main)))
    assert now == listed, f"denied, the list changed: rows {sorted(now - listed)} came, " \
        f"{sorted(listed - now)} went"


class Agent:
    """The test's authentication agent (polkit_agent.py) for one Kovalin, as the user runs a
    desktop's: it holds each request open until told how to answer it."""

    def __init__(self, pid):
        here = os.path.dirname(os.path.abspath(__file__))
        self.proc = subprocess.Popen([sys.executable, os.path.join(here, "polkit_agent.py"),
                                      str(pid), "zh_CN.UTF-8"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        assert self.next()["event"] == "ready"

    def _read(self):
        for line in self.proc.stdout:
            self.events.put(json.loads(line))
        self.events.put({"event": "ended"})

    def next(self, timeout=d.TIMEOUT):
        try:
            return self.events.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the authentication agent heard nothing in {timeout} s") \
                from None

    def asked(self):
        """The request the button made: the dialog the desktop would show."""
        event = self.next()
        assert event["event"] == "asked", event
        assert (event["action"], event["message"], event["icon"]) == \
            (ACTION_ID, ACTION_MESSAGE, ACTION_ICON), event
        return event

    def quiet(self, seconds):
        """Nothing more was asked for (a queued click would ask again)."""
        time.sleep(seconds)
        assert self.events.empty(), f"the agent was asked again: {self.events.get()}"

    def answer(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        event = self.next()
        assert event["event"] == "answered", event
        return event

    def end(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=d.TIMEOUT)


def pkexecs(parent):
    """The pkexec processes `parent` started (a request still open). pkexec runs set-user-id:
    its name and parent are what the user may read of it."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    before, after = f.read().rsplit(")", 1)
                if before.split("(", 1)[1] == "pkexec" and int(after.split()[1]) == parent:
                    found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass  # gone meanwhile
    return found


def test_password(start_kovalin):
    kovalin = start_kovalin()
    main = kovalin.main_window()
    listed = set(check_before(kovalin))
    agent = Agent(kovalin.pid)
    try:
        # While the desktop asks, the window answers: it is read, refreshed, clicked. The
        # button waits for the answer (a second click asks nothing), and the list has the keys.
        kovalin.click_button(main, BUTTON)
        agent.asked()
        button = all_processes_button(main)
        assert not d.has_state(button, pyatspi.STATE_ENABLED), "asking, the button is enabled"
        assert d.has_state(kovalin.table_of(main), pyatspi.STATE_FOCUSED), \
            "asking, the list does not have the keys"
        d.click(button, double=True)
        kovalin.click_button(main, "刷新")
        kovalin.wait_count_matches(main)
        agent.quiet(1)

        # Dismissed: nothing is said, nothing changes, nothing was queued.
        agent.answer("dismiss")
        wait_for(lambda: d.has_state(all_processes_button(main), pyatspi.STATE_ENABLED),
                 "dismissed, the button is not enabled again")
        agent.quiet(1)
        assert alerts(kovalin) == [], "dismissed, Kovalin showed a message box"
        assert set(pids_listed(kovalin.list(main))) & set(ROOT_PIDS) == set()

        # A wrong password: the window says that it was not authorised.
        kovalin.click_button(main, BUTTON)
        agent.asked()
        assert agent.answer("password not the password")["outcome"] == "FAILURE"
        say_and_close(kovalin, NOT_AUTHORISED, "a wrong password")
        assert all_processes_button(main) is not None

        # The right one: every process, the button gone, the keys on the list, where Return
        # does not end the program.
        kovalin.click_button(main, BUTTON)
        agent.asked()
        assert agent.answer("password " + FACTS["password"])["outcome"] == "SUCCESS"
        kovalin.wait_list(main, lambda t: set(ROOT_PIDS) <= set(pids_listed(t)),
                          lambda t: f"after the password, the list ({len(t)} rows) lacks the "
                                    f"root processes {ROOT_PIDS}")
        wait_for(lambda: all_processes_button(main) is None,
                 f"after the password, the window still shows '{BUTTON}'")
        assert listed - set(pids_listed(kovalin.list(main))) <= {
            pid for pid in listed if owner(pid) is None}, "the user's own processes went"
        assert d.has_state(kovalin.table_of(main), pyatspi.STATE_FOCUSED), \
            "after the password, the list does not have the keys"
        kovalin.press(main, "Return")
        d.settle()
        assert kovalin.running(), "after the password, Return ended Kovalin"
    finally:
        agent.end()


def test_password_closed_while_asking(start_kovalin):
    """Escape while the desktop asks ends the program, as it does otherwise, and withdraws the
    question: pkexec goes, and the agent is told to close its dialog."""
    kovalin = start_kovalin()
    main = kovalin.main_window()
    agent = Agent(kovalin.pid)
    try:
        kovalin.click_button(main, BUTTON)
        agent.asked()
        assert pkexecs(kovalin.pid), "asking, no pkexec runs"
        kovalin.press(main, "Escape")
        kovalin.wait_exit()
        assert agent.next()["event"] == "cancelled"
        wait_for(lambda: not pkexecs(kovalin.pid) and not pkexecs(1),
                 "the window went, yet pkexec still asks")
    finally:
        agent.end()


def test_password_without_agent_or_pkexec(start_kovalin):
    """No agent to ask for the password, and no pkexec: the window says which."""
    kovalin = start_kovalin()
    kovalin.click_button(kovalin.main_window(), BUTTON)
    say_and_close(kovalin, NO_AGENT, "no authentication agent")

    # The package only recommends pkexec: without it the button still shows, and says what
    # to install.
    kovalin = start_kovalin(PATH="/nonexistent")
    main = kovalin.main_window()
    assert all_processes_button(main) is not None, "without pkexec, no button"
    kovalin.click_button(main, BUTTON)
    say_and_close(kovalin, NO_PKEXEC, "no pkexec")

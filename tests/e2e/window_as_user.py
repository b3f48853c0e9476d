"""The window as a desktop user who is not root meets it, run by test_as_user.py as that user in
their own session: before, the user's own processes and the button 全部进程... saying how many
were hidden; granted, every process, the search, End and the copy reaching root's; denied,
nothing changes. What root set up for it is in $KOVALIN_AS_USER_FACTS."""

import hashlib
import json
import os
import re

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
    # service's): the first that loaded it, and the user's own all started after those.
    search(kovalin, FACTS["libc"])

    def checked(t):
        return [int(t.rows[r][2]) for r in t.checked_rows()]
    table = kovalin.wait_list(main, lambda t: len(checked(t)) == 1,
                              lambda t: f"after choosing {FACTS['libc']} the rows checked are "
                                        f"those of {checked(t)}")
    found = checked(table)[0]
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


def test_denied(kovalin):
    main = kovalin.main_window()
    listed = set(check_before(kovalin))
    kovalin.click_button(main, BUTTON)

    # pkexec, started by the button, says no (there is no authentication agent to ask for a
    # password); the window is then answering again.
    wait_for(lambda: REFUSED.search(kovalin.log()), lambda: "pkexec said no refusal; "
             f"Kovalin's output:\n{kovalin.log()}")
    kovalin.wait_count_matches(main)
    d.settle()
    assert [w for w in kovalin.windows() if w.getRole() == pyatspi.ROLE_ALERT] == [], \
        "denied, Kovalin showed a message box"
    assert all_processes_button(main) is not None, f"denied, the button '{BUTTON}' went"
    now = set(pids_listed(kovalin.list(main)))
    assert now == listed, f"denied, the list changed: rows {sorted(now - listed)} came, " \
        f"{sorted(listed - now)} went"

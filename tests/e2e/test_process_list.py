"""The process list: what it shows at start and after 刷新, ending a process, and ending
Kovalin itself."""

import os
import signal
import subprocess

import pyatspi
import pytest

import desktop as d
from kovalin import CHECK_COLUMN, as_shown, executable_of, process_table

HEADERS = [CHECK_COLUMN, "进程", "进程ID", "全路径"]
CROWD = 1100  # processes in all: a busy machine


def listed(table):
    """The list's rows as {process id: (name, path)}; fails on a row listed twice."""
    rows = {}
    for name, pid_text, path in zip(table.column("进程"), table.column("进程ID"),
                                    table.column("全路径")):
        pid = int(pid_text)
        assert pid not in rows, f"process {pid} is listed twice: {rows[pid]} and {(name, path)}"
        rows[pid] = (name, path)
    return rows


@pytest.mark.parametrize("crowd", [0, pytest.param(CROWD, id="crowded")])
def test_start_lists_every_readable_process(crowd, testprogs, start_kovalin, workdir):
    if crowd:
        testprogs.start_crowd(max(0, crowd - sum(e.isdigit() for e in os.listdir("/proc"))))
    plain = testprogs.start()
    # A folder with a space, capitals and Chinese in its name.
    odd = testprogs.start(workdir / "Test Dir 测试")
    # A folder and a name whose bytes are not UTF-8, as any program's may be.
    raw = testprogs.start(workdir / os.fsdecode(b"Raw \xff Dir"),
                          os.fsdecode(b"kvtest-\xe8\xbf\xfe"))
    before = process_table()
    kovalin = start_kovalin()
    main = kovalin.main_window()

    rows = kovalin.wait_count_matches(main)
    table = kovalin.list(main)
    after = process_table()
    assert table.headers == HEADERS
    assert len(table) == rows
    shown = listed(table)

    # Every row against /proc, for the processes that still run, as the list shows them.
    wrong = []
    for pid, (name, path) in sorted(shown.items()):
        now = after.get(pid)
        if now is None:
            continue  # ended since the list was made
        if path != as_shown(now) or name != as_shown(now).rsplit("/", 1)[-1]:
            wrong.append(f"{pid}: the list says {name!r} {path!r}, /proc says {now!r}")
    assert not wrong, "rows that do not match /proc:\n" + "\n".join(wrong)

    # Every process that ran all along with a readable executable has its row, on a crowded
    # machine too: the newest processes, with the highest ids, included.
    missing = [f"{pid} {path}" for pid, path in sorted(before.items())
               if after.get(pid) == path and pid not in shown]
    assert not missing, (f"the count label shows {rows}个 and the list lacks these "
                         f"{len(missing)} running processes:\n" + "\n".join(missing[:20]))
    for proc in (plain, odd, raw, kovalin.proc):
        assert proc.pid in shown, f"the list has no row for process {proc.pid}"
    assert shown[odd.pid] == ("kovalin_testprog", odd.program)
    # Each byte that is not part of a character shows as U+FFFD.
    assert shown[raw.pid] == ("kvtest-\ufffd\ufffd\ufffd",
                              f"{workdir}/Raw \ufffd Dir/kvtest-\ufffd\ufffd\ufffd")


@pytest.mark.parametrize("how", ["Escape", "退出", "关闭(C)"])
def test_ending_the_program_exits_with_status_0(how, kovalin):
    main = kovalin.main_window()
    if how == "Escape":
        kovalin.press(main, how)
    elif how == "退出":
        kovalin.click_button(main, how)
    else:
        menu = kovalin.open_system_menu(main, "alt+space")
        d.click(d.find(menu, pyatspi.ROLE_MENU_ITEM, how))
    status = kovalin.wait_exit()
    assert status == 0, f"{how} ended Kovalin with status {status}; its output:\n{kovalin.log()}"


def test_refresh_shows_started_and_ended_processes(testprogs, kovalin):
    main = kovalin.main_window()
    late = testprogs.start()
    pid = str(late.pid)
    assert pid not in kovalin.list(main).column("进程ID"), \
        f"process {pid} started after the list was made, yet it is there before 刷新"

    kovalin.click_button(main, "刷新")
    table = kovalin.wait_list(main, lambda t: pid in t.column("进程ID"),
                              lambda t: f"after 刷新 the list ({len(t)} rows) still has no row "
                              f"for the new process {pid}")
    row = table.find_row("进程ID", pid)
    assert table.rows[row][1:] == ["kovalin_testprog", pid, late.program]
    kovalin.wait_count_matches(main)

    testprogs.stop(late)
    assert executable_of(late.pid) is None and not os.path.exists(f"/proc/{pid}")
    kovalin.click_button(main, "刷新")
    kovalin.wait_list(main, lambda t: pid not in t.column("进程ID"),
                      lambda t: f"after 刷新 the list still shows the ended process {pid}")
    kovalin.wait_count_matches(main)


def test_end_process_asks_first_and_ends_only_on_yes(testprog, kovalin):
    main = kovalin.main_window()
    pid = str(testprog.pid)
    kovalin.select_row(main, "进程ID", pid)
    question = f"确定要结束进程{pid} - kovalin_testprog吗?"

    def ask():
        kovalin.click_button(main, "结束进程")
        box, text, buttons = kovalin.message_box()
        assert text == question
        assert sorted(buttons) == sorted(["是(Y)", "否(N)"])
        return box

    # Every way of saying no: Enter (No is the default), Escape, and the button 否(N).
    for answer in ("Return", "Escape", "否(N)"):
        box = ask()
        if answer == "否(N)":
            d.click(kovalin.button(box, answer))
        else:
            kovalin.press(box, answer)
        kovalin.wait_closed(box, f"the question, answered with {answer},")
        d.settle()
        assert testprog.poll() is None, f"answering the question with {answer} ended process {pid}"
        assert pid in kovalin.list(main).column("进程ID")

    box = ask()
    d.click(kovalin.button(box, "是(Y)"))
    kovalin.wait_closed(box, "the question, answered with 是(Y),")
    try:
        status = testprog.wait(timeout=d.TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"process {pid} still runs after answering 是(Y)") from None
    assert status == -signal.SIGKILL
    kovalin.wait_list(main, lambda t: pid not in t.column("进程ID"),
                      lambda t: f"the ended process {pid} is still listed")
    kovalin.wait_count_matches(main)

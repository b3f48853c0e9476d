"""The loaded-files dialog: opening it for a process, switching the process, refreshing, and
copying the files into a folder through the folder picker, which opens in the home folder and
then in the folder chosen last."""

import os
import re
from pathlib import Path

import pyatspi
import pytest

import desktop as d
from desktop import wait_for
from kovalin import LOADED_FILES_TITLE, as_shown, executable_of

HEADERS = ["加载的文件", "全路径"]


def loaded_files(pid):
    """What /proc says the process has loaded: its executable, then every file mapped as code."""
    files = [os.readlink(f"/proc/{pid}/exe")]
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.rstrip("\n").split(maxsplit=5)
            if len(fields) == 6 and "x" in fields[1] and fields[5].startswith("/"):
                if fields[5] not in files:
                    files.append(fields[5])
    return files


def open_loaded_files(kovalin, pid, how="查看加载文件..."):
    main = kovalin.main_window()
    if how == "double-click":
        kovalin.double_click_row(main, "进程ID", str(pid))
    else:
        kovalin.select_row(main, "进程ID", str(pid))
        kovalin.click_button(main, how)
    return kovalin.window(LOADED_FILES_TITLE)


def files_shown(kovalin, dialog):
    """Waits until the list is filled and its count label agrees, and returns the list."""
    kovalin.wait_count_matches(dialog)
    table = kovalin.list(dialog)
    assert table.headers == HEADERS
    return table


@pytest.mark.parametrize("how", ["double-click", "查看加载文件..."])
def test_shows_the_files_of_the_chosen_process(how, testprog, kovalin):
    dialog = open_loaded_files(kovalin, testprog.pid, how)
    combo = kovalin.combo(dialog)
    assert combo.name == f"{testprog.pid} - kovalin_testprog", \
        f"the drop-down shows '{combo.name}' instead of the process whose files were asked for"
    table = files_shown(kovalin, dialog)
    if how != "double-click":
        kovalin.screenshot(dialog, "loaded-files.png")

    paths = table.column("全路径")
    expected = loaded_files(testprog.pid)
    assert paths[0] == testprog.program, f"the first file shown is {paths[0]}, not the executable"
    assert testprog.library in paths
    assert sorted(paths) == sorted(expected), \
        f"the list shows {paths}\nbut /proc/{testprog.pid}/maps has {expected}"
    assert table.column("加载的文件") == [p.rsplit("/", 1)[1] for p in paths]

    # Another process, chosen in the drop-down with the keyboard: its files replace these.
    d.click(combo)
    wait_for(lambda: d.find(combo, (pyatspi.ROLE_MENU, pyatspi.ROLE_TABLE)) is not None,
             "clicking the drop-down opened no list of processes")
    d.keys("Down", "Return")
    # Its name is the chosen row's text once the choice is made (empty for a moment meanwhile).
    wait_for(lambda: re.match(r"\d+ - ", combo.name) and
             combo.name != f"{testprog.pid} - kovalin_testprog",
             "Down and Enter in the drop-down did not choose another process")
    other = int(combo.name.split(" - ", 1)[0])
    exe = as_shown(executable_of(other))
    table = kovalin.wait_list(
        dialog, lambda t: len(t) > 0 and t.rows[0] == [exe.rsplit("/", 1)[1], exe],
        lambda t: f"after choosing '{combo.name}' the list starts with "
                  f"{t.rows[0] if len(t) else 'nothing'}, not with {exe}")
    assert testprog.program not in table.column("全路径")
    kovalin.wait_count_matches(dialog)

    kovalin.press(dialog, "Escape")
    kovalin.wait_closed(dialog, "the loaded-files dialog, after Escape,")
    assert kovalin.running() and kovalin.main_window()


def test_view_without_a_chosen_process_says_so(kovalin):
    main = kovalin.main_window()
    kovalin.click_button(main, "查看加载文件...")
    box, text, buttons = kovalin.message_box()
    assert (text, buttons) == ("请先选中要查看的进程!", ["确定"])
    d.click(kovalin.button(box, "确定"))
    kovalin.wait_closed(box, "the message box, after 确定,")
    assert LOADED_FILES_TITLE not in [w.name for w in kovalin.windows()]


def test_refresh_after_the_process_ended_shows_no_files(testprogs, testprog, kovalin):
    dialog = open_loaded_files(kovalin, testprog.pid)
    files_shown(kovalin, dialog)
    testprogs.stop(testprog)
    kovalin.click_button(dialog, "刷新")
    kovalin.wait_list(dialog, lambda t: len(t) == 0,
                      lambda t: f"after 刷新 the list still shows {len(t)} files of the ended "
                                f"process {testprog.pid}")
    wait_for(lambda: kovalin.count_label(dialog) == "0个",
             lambda: f"the count label shows '{kovalin.count_label(dialog)}' for an empty list")
    # GTK keeps the accessible name of a drop-down whose entries were replaced, so ask
    # whether anything is chosen instead: nothing should be, as on the screen.
    assert kovalin.combo(dialog).querySelection().nSelectedChildren == 0, \
        "the drop-down still has a process chosen"


def test_copy_to_puts_every_file_into_the_chosen_folder(testprog, kovalin, workdir):
    dialog = open_loaded_files(kovalin, testprog.pid)
    table = files_shown(kovalin, dialog)
    files = dict(zip(table.column("加载的文件"), table.column("全路径")))
    # A folder with a space in its name, holding an old copy to be replaced.
    target = workdir / "Copy Target"
    target.mkdir()
    (target / "kovalin_testprog").write_bytes(b"an older copy")

    kovalin.click_button(dialog, "复制到...")
    kovalin.choose_in_picker("选择目录", str(target))

    def differences():
        wrong = []
        for name, source in files.items():
            copy = target / name
            with open(source, "rb") as f:
                if not copy.is_file() or copy.read_bytes() != f.read():
                    wrong.append(name)
        return wrong
    wait_for(lambda: not differences(),
             lambda: f"{target} lacks identical copies of {differences()}")
    assert sorted(os.listdir(target)) == sorted(files), \
        f"{target} holds {sorted(os.listdir(target))}, not just the loaded files"
    assert kovalin.running() and dialog in kovalin.windows()


def test_folder_picker_opens_at_home_then_where_a_folder_was_chosen(testprog, kovalin, workdir):
    dialog = open_loaded_files(kovalin, testprog.pid)
    table = files_shown(kovalin, dialog)
    files = dict(zip(table.column("加载的文件"), table.column("全路径")))

    def copy(how, folder):
        """复制到..., then the picker answered `how`; waits for the copies in `folder` and
        removes them again."""
        kovalin.click_button(dialog, "复制到...")
        if how == "Open":
            kovalin.confirm_picker("选择目录")
        else:
            kovalin.choose_in_picker("选择目录", str(folder))

        def missing():
            return [name for name in files if not (folder / name).is_file()]
        wait_for(lambda: not missing(), lambda: f"after 复制到... and {how} in the picker, "
                 f"{folder} lacks {missing()}")
        for name in files:
            (folder / name).unlink()

    home = Path(os.environ["HOME"])
    copy("Open", home)  # at first the picker shows the home folder
    chosen = workdir / "Chosen"
    chosen.mkdir()
    copy("a typed path", chosen)
    copy("Open", chosen)  # then the folder chosen last

    # Cancelled: nothing is copied.
    kovalin.click_button(dialog, "复制到...")
    kovalin.cancel_picker("选择目录")
    d.settle()
    assert os.listdir(chosen) == [] and not (home / "kovalin_testprog").exists()

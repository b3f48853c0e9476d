"""搜索加载文件...: choosing a file in the file-open dialog check-marks the process that loaded
it, or says that none did. The dialog opens in the home folder, then in the folder of the file
chosen last, and its filters show Linux libraries, or every file."""

import os
from pathlib import Path

import pyatspi

import desktop as d
from desktop import wait_for
from kovalin import Kovalin

FILTERS = ["模块文件 (*.so;*.so.*)", "All Files (*)"]


def open_file_dialog(kovalin):
    """Opens the file-open dialog from the process list; it offers the filters, the first one
    chosen."""
    main = kovalin.main_window()
    kovalin.click_button(main, "搜索加载文件...")
    picker = kovalin.picker("打开")
    filters = d.find(picker, pyatspi.ROLE_COMBO_BOX, FILTERS[0])
    assert filters is not None, "the file-open dialog does not offer the filter " + FILTERS[0]
    offered = [item.name for item in d.find_all(filters, pyatspi.ROLE_MENU_ITEM, showing=False)]
    assert offered == FILTERS
    return picker


def search(kovalin, path):
    """Opens the file-open dialog and chooses `path` in it (a name alone is looked for in the
    folder the dialog shows)."""
    open_file_dialog(kovalin)
    kovalin.choose_in_picker("打开", str(path))


def answer_not_found(kovalin, path):
    """Waits for the message that no process loaded `path` and answers it."""
    box, text, buttons = kovalin.message_box()
    assert text == f"没有找到加载文件{str(path).lower()}的进程!"
    assert buttons == ["确定"]
    d.click(Kovalin.button(box, "确定"))
    kovalin.wait_closed(box, "the message box, after 确定,")


def wait_checked(kovalin, pids, what):
    """Waits until exactly the rows of these processes are check-marked."""
    def checked(table):
        return [int(table.rows[r][2]) for r in table.checked_rows()]
    kovalin.wait_list(kovalin.main_window(), lambda t: checked(t) == pids,
                      lambda t: f"{what}: the rows checked are those of the processes {checked(t)}")


def test_search_checks_the_first_process_that_loaded_the_file(testprogs, workdir, start_kovalin):
    # Two processes load the library from a folder with a space and capitals in its name;
    # another loads a copy of it from elsewhere.
    first = testprogs.start(workdir / "Lib Dir")
    second = testprogs.start(workdir / "Lib Dir")
    elsewhere = testprogs.start()
    kovalin = start_kovalin()
    wait_checked(kovalin, [], "before any search")  # read, as a screen reader reads the rows

    search(kovalin, first.library)
    wait_checked(kovalin, [first.pid], f"after choosing {first.library}, loaded by {first.pid} "
                 f"and then {second.pid}, only the first should be checked")

    # The next search moves the check mark: every other check is cleared.
    search(kovalin, elsewhere.library)
    wait_checked(kovalin, [elsewhere.pid], f"after choosing {elsewhere.library} only "
                 f"{elsewhere.pid} should be checked")


def test_file_dialog_opens_at_home_then_where_the_last_file_was(testprogs, workdir,
                                                                 start_kovalin):
    libs = workdir / "Lib Dir"
    loader = testprogs.start(libs)
    # Beside its library: another library, a file of a Windows type and files without a dot.
    (libs / "libother.so.1").write_bytes(b"a versioned library")
    unused = libs / "NotLoaded.DLL"
    unused.write_bytes(b"not a library")
    (libs / "README").write_bytes(b"no dot")
    home = Path(os.environ["HOME"])
    (home / "kvtest-home.so").write_bytes(b"in the home folder")
    kovalin = start_kovalin()

    # A name alone: the dialog shows the home folder at first.
    search(kovalin, "kvtest-home.so")
    answer_not_found(kovalin, home / "kvtest-home.so")
    wait_checked(kovalin, [], "after choosing a file no process loaded")

    # Then it shows the folder of the file chosen last.
    search(kovalin, unused)
    answer_not_found(kovalin, unused)
    picker = open_file_dialog(kovalin)

    def names_shown(expected):
        wait_for(lambda: sorted(kovalin.files_in_picker(picker)) == sorted(expected),
                 lambda: f"the file-open dialog shows {kovalin.files_in_picker(picker)}, not "
                         f"{sorted(expected)}")
    names_shown(["libkovalin_testlib.so", "libother.so.1"])
    kovalin.choose_filter(picker, FILTERS[1])
    names_shown(["kovalin_testprog", "libkovalin_testlib.so", "libother.so.1", "NotLoaded.DLL",
                 "README"])
    kovalin.choose_in_picker("打开", "libkovalin_testlib.so")
    wait_checked(kovalin, [loader.pid], f"after choosing libkovalin_testlib.so in {libs}")

    # Cancelled: nothing happens, no message.
    open_file_dialog(kovalin)
    kovalin.cancel_picker("打开")
    d.settle()
    assert [w for w in kovalin.windows() if w.getRole() == pyatspi.ROLE_ALERT] == []
    wait_checked(kovalin, [loader.pid], "after cancelling the file-open dialog")

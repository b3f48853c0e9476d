"""搜索加载文件...: choosing a file in the file-open dialog check-marks the process that loaded
it, or says that none did."""

import pyatspi

import desktop as d
from kovalin import Kovalin

FILTERS = ["模块文件 (*.DLL;*.OCX)", "All Files (*.*)"]


def search(kovalin, path):
    """Opens the file-open dialog from the process list and chooses `path` in it."""
    main = kovalin.main_window()
    kovalin.click_button(main, "搜索加载文件...")
    picker = kovalin.window("打开", pyatspi.ROLE_FILE_CHOOSER)
    filters = d.find(picker, pyatspi.ROLE_COMBO_BOX, FILTERS[0])
    assert filters is not None, "the file-open dialog does not offer the filter " + FILTERS[0]
    offered = [item.name for item in d.find_all(filters, pyatspi.ROLE_MENU_ITEM, showing=False)]
    assert offered == FILTERS
    kovalin.choose_in_picker("打开", str(path))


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


def test_search_for_a_file_no_process_loaded_says_so(kovalin, workdir):
    unused = workdir / "Unused Dir" / "NotLoaded.DLL"
    unused.parent.mkdir()
    unused.write_bytes(b"not a library")
    search(kovalin, unused)
    box, text, buttons = kovalin.message_box()
    assert text == f"没有找到加载文件{str(unused).lower()}的进程!"
    assert buttons == ["确定"]
    d.click(Kovalin.button(box, "确定"))
    kovalin.wait_closed(box, "the message box, after 确定,")
    wait_checked(kovalin, [], f"after choosing {unused}, which no process loaded,")

"""搜索加载文件...: choosing a file in the file-open dialog check-marks the process that loaded
it, or says that none did."""

import pyatspi
import pytest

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


def checked_processes(kovalin):
    """The process ids of the check-marked rows. The rows are reordered with a header click
    first: the list tells the accessibility layer about a check mark only when it builds its
    rows anew (see test_check_marks_reach_assistive_technology)."""
    table = kovalin.reorder(kovalin.main_window(), "进程")
    return [int(table.rows[r][2]) for r in table.checked_rows()]


def test_search_checks_the_first_process_that_loaded_the_file(testprogs, workdir, start_kovalin):
    # Two processes load the library from a folder with a space, capitals and Chinese in its
    # name; another loads a copy of it from elsewhere.
    first = testprogs.start(workdir / "Lib Dir 测试")
    second = testprogs.start(workdir / "Lib Dir 测试")
    elsewhere = testprogs.start()
    kovalin = start_kovalin()

    search(kovalin, first.library)
    assert checked_processes(kovalin) == [first.pid], \
        f"choosing {first.library} should check process {first.pid} (of {first.pid} and " \
        f"{second.pid}, which both loaded it) and no other"

    # The next search moves the check mark: every other check is cleared.
    search(kovalin, elsewhere.library)
    assert checked_processes(kovalin) == [elsewhere.pid], \
        f"choosing {elsewhere.library} should check process {elsewhere.pid} only"


def test_search_for_a_file_no_process_loaded_says_so(kovalin, workdir):
    # (xdotool types letters beyond ASCII only in lower case: the capitals are ASCII)
    unused = workdir / "Unused Dir" / "NotLoaded 测试.DLL"
    unused.parent.mkdir()
    unused.write_bytes(b"not a library")
    search(kovalin, unused)
    box, text, buttons = kovalin.message_box()
    assert text == f"没有找到加载文件{str(unused).lower()}的进程!"
    assert buttons == ["确定"]
    d.click(Kovalin.button(box, "确定"))
    kovalin.wait_closed(box, "the message box, after 确定,")
    table = kovalin.list(kovalin.main_window())
    assert table.checked_rows() == []


@pytest.mark.xfail(strict=True, reason=(
    "a check mark set by 搜索加载文件... does not reach assistive technology: rows already read "
    "through AT-SPI keep reporting no STATE_CHECKED (the list redraws the cell without telling "
    "GTK's model that the row changed)"))
def test_check_marks_reach_assistive_technology(testprog, kovalin):
    main = kovalin.main_window()
    assert kovalin.list(main).checked_rows() == []  # a screen reader has gone over the rows
    search(kovalin, testprog.library)
    kovalin.wait_list(main, lambda t: [int(t.rows[r][2]) for r in t.checked_rows()] == [testprog.pid],
                      lambda t: f"the list reports the rows {t.checked_rows()} as checked, not "
                                f"the row of process {testprog.pid}", timeout=3)

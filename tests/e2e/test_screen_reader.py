"""What a screen reader announces as it comes to Kovalin's windows: the main window by the
program's name, though its title bar shows none, and each list by the label that names it."""

import desktop as d
from kovalin import LOADED_FILES_TITLE, MAIN_NAME


def test_the_window_and_its_lists_are_named(testprog, kovalin):
    main = kovalin.main_window()  # found by its name
    assert main.name == MAIN_NAME == "Kovalin"
    # On the screen the title stays as designed: none.
    assert d.xdotool("getwindowname", kovalin.xid(main)).strip() == ""
    assert kovalin.table_of(main).name == "当前进程:"

    kovalin.select_row(main, "进程ID", str(testprog.pid))
    kovalin.click_button(main, "查看加载文件...")
    dialog = kovalin.window(LOADED_FILES_TITLE)
    # The label of the list's count says what the list holds: the process's files.
    assert kovalin.table_of(dialog).name == "共有文件:"

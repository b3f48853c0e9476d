"""What a screen reader announces as it comes to Kovalin's windows: the main window by the
program's name, though its title bar shows none, each list and the process chooser by the
label that names it, the dialogs as dialogs, and the chooser's choice with its place among the
entries. (test_orca.py hears what Orca itself makes of them.)"""

import pyatspi

import desktop as d
from kovalin import ABOUT_TITLE, CHECK_COLUMN, LOADED_FILES_TITLE, MAIN_NAME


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


def relation_targets(acc, kind):
    return [r.getTarget(i) for r in acc.getRelationSet() if r.getRelationType() == kind
            for i in range(r.getNTargets())]


def test_roles_labels_and_the_chooser_as_a_screen_reader_gets_them(testprog, kovalin):
    main = kovalin.main_window()
    # Each label names the control beside it, and no count labels a button.
    named = {label.name: [t.name for t in relation_targets(label, pyatspi.RELATION_LABEL_FOR)]
             for label in d.find_all(main, pyatspi.ROLE_LABEL)}
    assert named.pop("当前进程:") == ["当前进程:"], named
    assert all(targets == [] for targets in named.values()), f"labels of others: {named}"
    # The check marks' header shows nothing but is named.
    assert kovalin.list(main).headers[0] == CHECK_COLUMN

    kovalin.select_row(main, "进程ID", str(testprog.pid))
    kovalin.click_button(main, "查看加载文件...")
    dialog = kovalin.window(LOADED_FILES_TITLE, pyatspi.ROLE_DIALOG)
    combo = kovalin.combo(dialog)
    assert [t.name for t in relation_targets(combo, pyatspi.RELATION_LABELLED_BY)] == ["进程:"]
    count = d.find(dialog, pyatspi.ROLE_LABEL, kovalin.count_label(dialog))
    assert relation_targets(count, pyatspi.RELATION_LABEL_FOR) == []

    # The choice: the chosen entry, which knows its place among every entry, and what the
    # dialog says it shows.
    def choice():
        entry = combo.querySelection().getSelectedChild(0)
        return entry.name, entry.getIndexInParent(), entry.parent.childCount
    name, index, entries = choice()
    assert name.startswith(f"{testprog.pid} - ") and name == combo.name
    assert dialog.description == f"进程: {name}"
    assert entries > index and texts_of_entries(combo)[index] == name

    # The About box: a dialog, its texts its description.
    kovalin.press(dialog, "Escape")
    kovalin.wait_closed(dialog, "the loaded-files dialog")
    menu = kovalin.open_system_menu(main, "shift+F10")
    d.click(d.find(menu, pyatspi.ROLE_MENU_ITEM, "关于 Kovalin(A)..."))
    about = kovalin.window(ABOUT_TITLE, pyatspi.ROLE_DIALOG)
    assert about.description == "Kovalin 1.0 版 自由软件，按原样提供。 问题与建议请提交至项目的问题列表。"
    kovalin.press(about, "Escape")
    kovalin.wait_closed(about, "the About box")


def texts_of_entries(combo):
    """The chooser's entries as a screen reader may read them one by one."""
    entries = combo.getChildAtIndex(1)
    return [entries.getChildAtIndex(i).name for i in range(entries.childCount)]

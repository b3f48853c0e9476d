"""The system menu of the process list and the About box. (Its 关闭(C) is tested with the
other ways of ending Kovalin, in test_process_list.py.)"""

import pyatspi
import pytest

import desktop as d
from kovalin import ABOUT_TITLE

ENTRIES = [(pyatspi.ROLE_MENU_ITEM, "最小化(N)"), (pyatspi.ROLE_MENU_ITEM, "关闭(C)"),
           (pyatspi.ROLE_SEPARATOR, ""), (pyatspi.ROLE_MENU_ITEM, "关于 Kovalin(A)...")]


def entries(menu):
    return [(node.getRole(), node.name) for node in d.find_all(menu)
            if node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SEPARATOR)]


def choose(kovalin, how, entry):
    main = kovalin.main_window()
    menu = kovalin.open_system_menu(main, how)
    assert entries(menu) == ENTRIES, f"{how} opened a menu with {entries(menu)}"
    d.click(d.find(menu, pyatspi.ROLE_MENU_ITEM, entry))


@pytest.mark.parametrize("how", ["alt+space", "shift+F10", "Menu", "right-click"])
def test_about_box_from_the_system_menu(how, kovalin):
    choose(kovalin, how, "关于 Kovalin(A)...")
    about = kovalin.window(ABOUT_TITLE)
    if how == "alt+space":
        kovalin.screenshot(about, "about.png")
    assert "Kovalin 1.0 版" in kovalin.labels(about)
    assert [b.name for b in d.find_all(about, pyatspi.ROLE_PUSH_BUTTON)] == ["确定"]
    kovalin.press(about, "Escape")
    kovalin.wait_closed(about, "the About box, after Escape,")
    assert kovalin.running() and kovalin.main_window()


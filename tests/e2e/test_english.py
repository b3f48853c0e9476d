"""Kovalin under an English locale: every text it shows comes from its English catalog,
installed beside it. (Every other test reads its own Chinese texts.)"""

import pyatspi

import desktop as d

BUTTONS = ["Exit", "Refresh", "End Process", "View Loaded Files...", "Find Loaded File..."]
MENU = [(pyatspi.ROLE_MENU_ITEM, "Minimize"), (pyatspi.ROLE_MENU_ITEM, "Close"),
        (pyatspi.ROLE_SEPARATOR, ""), (pyatspi.ROLE_MENU_ITEM, "About Kovalin...")]


def test_an_english_locale_shows_the_english_translation(start_kovalin):
    # A user whose language is English: LANG, with nothing overriding it.
    kovalin = start_kovalin(count="{}", LANG="en_US.UTF-8", LC_ALL="", LANGUAGE="")
    main = kovalin.main_window()

    # The buttons in tab order, the list's headings (the check boxes' shows none, but a screen
    # reader names it), the labels.
    assert [b.name for b in d.find_all(main, pyatspi.ROLE_PUSH_BUTTON)] == BUTTONS
    assert kovalin.list(main).headers == ["Marked", "Process", "PID", "Full Path"]
    assert kovalin.table_of(main).name == "Current processes:"  # what a screen reader says
    labels = kovalin.labels(main)
    assert "Current processes:" in labels
    rows = kovalin.wait_count_matches(main)  # the count label: the number alone
    assert str(rows) in labels
    kovalin.screenshot(main, "main-english.png")

    # A message box of the program, with the framework's button.
    kovalin.click_button(main, "View Loaded Files...")
    box, text, buttons = kovalin.message_box()
    assert (text, buttons) == ("Please select the process to view first.", ["OK"])
    d.click(kovalin.button(box, "OK"))
    kovalin.wait_closed(box, "the message box, after OK,")

    # The system menu's standard entries and the program's own, and the About box.
    menu = kovalin.open_system_menu(main, "shift+F10")
    entries = [(node.getRole(), node.name) for node in d.find_all(menu)
               if node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_SEPARATOR)]
    assert entries == MENU
    d.click(d.find(menu, pyatspi.ROLE_MENU_ITEM, "About Kovalin..."))
    about = kovalin.window("About Kovalin")
    assert "Kovalin Version 1.0" in kovalin.labels(about)
    assert [b.name for b in d.find_all(about, pyatspi.ROLE_PUSH_BUTTON)] == ["OK"]
    kovalin.press(about, "Escape")
    kovalin.wait_closed(about, "the About box, after Escape,")

"""The desktop a user really has: a dark theme, typing to find a row, and a screen reader that
presses buttons and answers message boxes through the accessibility interface."""

import time

import pyatspi
import pytest

import desktop as d
from desktop import wait_for
from kovalin import LOADED_FILES_TITLE, Kovalin, readable_rows, row_contrasts

def drawn_selected(kovalin, window, row, unselected):
    """Waits until the selected row is drawn apart from the unselected ones, the same on two
    pictures in a row (not caught while it is being painted), and returns its
    {(background, text, contrast)}."""
    backgrounds = {v[0] for v in unselected.values()}
    seen = [set()]

    def apart():
        now = set(row_contrasts(kovalin, window, [row]).values())
        before, seen[0] = seen[0], now
        return now if now == before and backgrounds.isdisjoint(v[0] for v in now) else None
    return wait_for(apart, lambda: f"the selected row is drawn in {seen[0]}, like the others")


@pytest.mark.parametrize("theme", [None, "Adwaita:dark"], ids=["default theme", "dark theme"])
def test_lists_read_under_the_theme(theme, testprog, start_kovalin):
    kovalin = start_kovalin(**({"GTK_THEME": theme} if theme else {}))
    main = kovalin.main_window()
    kovalin.wait_count_matches(main)
    # The README shows the two side by side.
    kovalin.screenshot(main, "main-dark.png" if theme else "main.png")

    # The rows in sight, none selected, on the list's own background.
    shown = [r for r in range(kovalin.row_count(main)) if d.is_showing(
        kovalin.table_of(main).queryTable().getAccessibleAt(r, 1))][:8]
    rows = readable_rows(kovalin, main, shown,
                         f"the process list under {theme or 'the default theme'}")

    # A selected row shows the theme's colours for a selection.
    r = kovalin.select_row(main, "进程ID", str(testprog.pid))
    selected = drawn_selected(kovalin, main, r, rows)

    # The loaded files keep the theme's own colours, the selection's included.
    kovalin.click_button(main, "查看加载文件...")
    dialog = kovalin.window(LOADED_FILES_TITLE)
    kovalin.wait_count_matches(dialog)
    files = readable_rows(kovalin, dialog, [1, 2], "the loaded files")
    kovalin.select_row(dialog, "加载的文件", kovalin.list(dialog).rows[0][0])
    theirs = drawn_selected(kovalin, dialog, 0, files)
    assert selected == theirs, f"a selected process is drawn in {selected}, while the theme " \
                               f"draws a selection in {theirs}"
    # (Adwaita's own selection reaches 3.8:1, less than the 4.5:1 asked of the rest.)
    assert min(v[2] for v in selected) >= 3, f"the selected row cannot be read: {selected}"
    print(f"{theme or 'default theme'}: rows {sorted(set(rows.values()))}, "
          f"selected {selected}, loaded files {sorted(set(files.values()))}")


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def search_box(kovalin):
    """GTK's search box of a list, while it is shown: a small window holding a text field."""
    for w in kovalin.windows():
        if w.getRole() == pyatspi.ROLE_WINDOW:
            field = d.find(w, pyatspi.ROLE_TEXT)
            if field is not None:
                return w, field
    return None


def test_typing_a_name_selects_its_row(testprogs, workdir, start_kovalin):
    # Names that begin alike; the one typed for is spelt with a capital.
    for name in ("kvtype-alpha", "kvtype-Bastion", "kvtype-bastion2"):
        testprogs.start(workdir / "typing", name)
    kovalin = start_kovalin()
    main = kovalin.main_window()
    kovalin.select_row(main, "进程ID", str(kovalin.pid))  # the list has the keyboard now
    typed = "kvtype-bas"
    table = kovalin.list(main)
    first = next(r for r, name in enumerate(table.column("进程"))
                 if name.lower().startswith(typed))
    pid = table.rows[first][2]

    d.type_text(kovalin.xid(main), typed)
    box, field = wait_for(lambda: search_box(kovalin), "typing in the list showed no search box")
    wait_for(lambda: field.queryText().getText(0, -1) == typed,
             lambda: f"the search box says {field.queryText().getText(0, -1)!r}, not {typed!r}")
    acc = kovalin.table_of(main)
    wait_for(lambda: d.has_state(acc.queryTable().getAccessibleAt(first, 1),
                                 pyatspi.STATE_SELECTED),
             lambda: f"typing {typed!r} did not select row {first} ({table.rows[first][1]}); "
                     f"selected: {[r for r in range(acc.queryTable().nRows) if acc.queryTable().isRowSelected(r)]}")
    covered = [b.name for b in d.find_all(main, pyatspi.ROLE_PUSH_BUTTON)
               if overlaps(d.extents(box), d.extents(b))]
    assert not covered, f"the search box covers the buttons {covered}"

    # Escape closes the search box, and only that.
    kovalin.press(main, "Escape")
    wait_for(lambda: search_box(kovalin) is None, "Escape left the search box open")
    d.settle()
    assert kovalin.running() and main in kovalin.windows(), "Escape in the search box ended Kovalin"

    # The dialog's selection is the row found.
    kovalin.click_button(main, "查看加载文件...")
    dialog = kovalin.window(LOADED_FILES_TITLE)
    assert kovalin.combo(dialog).name.startswith(f"{pid} - "), \
        f"the loaded files are those of '{kovalin.combo(dialog).name}', not of process {pid}"


def test_a_screen_reader_presses_a_button_and_answers_the_message(kovalin):
    main = kovalin.main_window()
    button = Kovalin.button(main, "查看加载文件...")  # nothing is selected: a message comes
    started = time.monotonic()
    assert button.queryAction().doAction(0), "the button refused its 'click' action"
    assert time.monotonic() - started < 5 * d.SCALE, "the 'click' action did not return at once"

    box, text, buttons = kovalin.message_box()  # read while the box is up
    assert (text, buttons) == ("请先选中要查看的进程!", ["确定"])
    assert Kovalin.button(box, "确定").queryAction().doAction(0)
    kovalin.wait_closed(box, "the message box, answered through the accessibility interface,")
    # Kovalin still answers: the list can be read.
    assert kovalin.wait_count_matches(main) > 0

"""Processes that need a restart: one whose library was replaced on disk (a new file renamed
over it, as a package update does) and one whose library was deleted, beside one that loaded
the new file. The window marks the first two in a colour that reads on the row's background
and in a description a screen reader reads; the loaded-files dialog marks the stale file."""

import os
import shutil

import pytest

import desktop as d
from desktop import wait_for
from kovalin import LOADED_FILES_TITLE, row_contrasts, unreadable

PROCESS_HINT = "已删除或替换的文件: 1"
FILE_HINT = "已删除或替换的文件"


def is_process_hint(text):
    return text == PROCESS_HINT or text.startswith(PROCESS_HINT + "; ")


class Stale:
    """The three processes, started and ended by the test."""

    def __init__(self, testprogs, folder):
        _, library = testprogs.install(folder / "bin")
        self.updated = folder / "libupdated.so"
        self.removed = folder / "libremoved.so"
        for path in (self.updated, self.removed):
            shutil.copy2(library, path)
        self.replaced_proc = testprogs.start(folder / "bin", maps=[self.updated])
        self.deleted_proc = testprogs.start(folder / "bin", maps=[self.removed])
        shutil.copy2(library, f"{self.updated}.new")
        os.rename(f"{self.updated}.new", self.updated)
        os.unlink(self.removed)
        self.fresh_proc = testprogs.start(folder / "bin", maps=[self.updated])


@pytest.fixture
def stale(testprogs, workdir):
    return Stale(testprogs, workdir / f"stale-{len(os.listdir(workdir))}")


def descriptions(table, r):
    return {cell.description for cell in table.cells[r]}


@pytest.mark.parametrize("theme", [None, "Adwaita:dark"], ids=["default theme", "dark theme"])
def test_processes_that_need_a_restart_are_marked(theme, stale, start_kovalin):
    kovalin = start_kovalin(**({"GTK_THEME": theme} if theme else {}))
    main = kovalin.main_window()
    heard = {}

    # A screen reader hears the hint on every cell of the two rows, and nothing on the third.
    def hints_heard():
        table = kovalin.list(main)
        ids = table.column("进程ID")
        found = {what: ids.index(str(proc.pid)) for what, proc in
                 (("replaced", stale.replaced_proc), ("deleted", stale.deleted_proc),
                  ("fresh", stale.fresh_proc))}
        heard.clear()
        heard.update({what: [cell.description for cell in table.cells[r]]
                      for what, r in found.items()})
        # With the unit it runs in after it, where the tests run in one (a user's session).
        hinted = all(len(set(heard[what])) == 1 and is_process_hint(heard[what][0])
                     for what in ("replaced", "deleted"))
        return found if hinted and set(heard["fresh"]) == {""} else None
    rows = wait_for(hints_heard, lambda: "the rows' cells read, column by column (the replaced "
                    f"and the deleted library's processes, then one that loaded the new file): "
                    f"{heard}")

    # On screen: a colour of their own, readable on the list's background.
    acc = kovalin.table_of(main)
    d.scroll_into_view(acc, rows["replaced"])
    tx, ty, tw, th = d.extents(acc)

    def in_sight(r):
        x, y, w, h = d.extents(acc.queryTable().getAccessibleAt(r, 1))
        return ty < y and y + h <= ty + th
    shown = [r for r in rows.values() if in_sight(r)]
    assert rows["replaced"] in shown

    def measured():
        found = row_contrasts(kovalin, main, shown)
        return found if not unreadable(found) else None
    found = wait_for(measured, lambda: "a row that needs a restart cannot be read: "
                     f"{unreadable(row_contrasts(kovalin, main, shown))}")
    marked = {v[1] for (r, _), v in found.items() if r != rows["fresh"]}
    plain = {v[1] for (r, _), v in found.items() if r == rows["fresh"]}
    if rows["fresh"] in shown:
        assert marked.isdisjoint(plain), \
            f"the marked rows are drawn in {marked}, like the others ({plain})"
    print(f"{theme or 'default theme'}: marked rows {sorted(set(found.values()))}")

    # The pointer resting on the row's name shows a tool tip (GTK does not put tool tips on
    # the accessibility bus: it is seen as a window of its own); on the row of the process that
    # loaded the new file, whose name fits its column as well, none.
    def rest_on(r):
        x, y = d.aim(acc.queryTable().getAccessibleAt(r, 1))
        for dx in (0, 4, 8):  # GTK shows a tool tip once the pointer has moved on the row
            d.move_pointer(x + dx, y)
            d.settle()

    def tool_tips():
        return len(d.x_windows(kovalin.pid)) - 1
    def shows_tool_tip(r):
        rest_on(r)
        try:
            return wait_for(lambda: tool_tips() == 1, "", timeout=3 * d.SCALE)
        except AssertionError:
            d.move_pointer(0, 0)  # and again, from off the list
            return False
    wait_for(lambda: shows_tool_tip(rows["replaced"]),
             lambda: f"resting on the row shows no tool tip (Kovalin is process {kovalin.pid}; "
             f"after resting again: {rest_on(rows['replaced']) or d.under_pointer()}; its "
             f"windows {d.x_windows(kovalin.pid)})")
    if rows["fresh"] in shown:
        rest_on(rows["fresh"])
        wait_for(lambda: tool_tips() == 0, "the row of the new file's process shows a tool tip")
    d.move_pointer(0, 0)

    # The loaded files of the process whose library was replaced: that file is marked.
    kovalin.select_row(main, "进程ID", str(stale.replaced_proc.pid))
    kovalin.click_button(main, "查看加载文件...")
    dialog = kovalin.window(LOADED_FILES_TITLE)
    kovalin.wait_count_matches(dialog)
    files = kovalin.list(dialog)
    paths = files.column("全路径")
    old = paths.index(f"{stale.updated} (deleted)")
    assert descriptions(files, old) == {FILE_HINT}
    others = [r for r, p in enumerate(paths) if r != old]
    assert all(descriptions(files, r) == {""} for r in others), \
        [descriptions(files, r) for r in others]
    library = paths.index(stale.replaced_proc.library)
    measure = [old, library]
    found = wait_for(lambda: (lambda f: f if not unreadable(f) else None)(
        row_contrasts(kovalin, dialog, measure)),
        lambda: f"the stale file cannot be read: {row_contrasts(kovalin, dialog, measure)}")
    assert {v[1] for (r, _), v in found.items() if r == old}.isdisjoint(
        {v[1] for (r, _), v in found.items() if r == library}), found
    print(f"{theme or 'default theme'}: loaded files {sorted(set(found.values()))}")

"""Ordering a list with a click on any of its column headers: by name, regardless of case."""

import pytest

from kovalin import CHECK_COLUMN, LOADED_FILES_TITLE, names_out_of_order

# Started in this order, so that by process id the capitals come first.
NAMES = ["kvtest-Beta", "kvtest-Gamma", "kvtest-alpha"]


def rows(table):
    """The rows' texts (not the check boxes), as a sorted list of tuples."""
    columns = [table.column(h) for h in table.headers if h != CHECK_COLUMN]
    return sorted(zip(*columns))


@pytest.mark.parametrize("window, header", [
    ("process list", "进程"),
    ("process list", "进程ID"),
    ("process list", "全路径"),
    ("loaded files", "全路径"),
])
def test_header_click_orders_by_name(window, header, testprogs, workdir, start_kovalin):
    for name in NAMES:
        testprogs.start(workdir / "order", name)
    kovalin = start_kovalin()
    shown = kovalin.main_window()
    if window == "loaded files":
        # Kovalin's own files: libraries with capitals in their names among them.
        kovalin.select_row(shown, "进程ID", str(kovalin.pid))
        kovalin.click_button(shown, "查看加载文件...")
        shown = kovalin.window(LOADED_FILES_TITLE)
        kovalin.wait_count_matches(shown)
    before = kovalin.list(shown)
    names = [h for h in before.headers if h != CHECK_COLUMN][0]
    assert names_out_of_order(before.column(names)), \
        f"the list was in order before any click: {before.column(names)}"

    after = kovalin.reorder(shown, header)
    assert names_out_of_order(after.column(names)) is None, \
        f"after a click on '{header}' the names are out of order: " \
        f"{names_out_of_order(after.column(names))} in {after.column(names)}"
    assert rows(after) == rows(before), "ordering changed the rows themselves, not only their order"

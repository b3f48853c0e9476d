"""Kovalin's windows as a person meets them: the process list, the loaded-files dialog, the
message boxes, the file and folder pickers and the system menu."""

import codecs
import os
import re
import signal
import subprocess

import pyatspi

import desktop as d
from desktop import wait_for

# The process list's window shows no title; a screen reader calls it by the program's name.
MAIN_NAME = "Kovalin"
# The pickers' button that takes the folder shown or the file chosen, in the languages the
# tests may meet.
OPEN_BUTTONS = ("Open", "打开", "Select", "选择")
LOADED_FILES_TITLE = "查看进程加载文件"
ABOUT_TITLE = "关于 Kovalin"
COUNT = "{}个"  # the count label, as the program's own texts write it (IDS_ROW_COUNT)
# The column of check marks: its header shows no text, but a screen reader calls it so.
CHECK_COLUMN = "标记"


class Kovalin:
    """One running Kovalin, started by the tests and always ended by them."""

    def __init__(self, program, cwd, log_path, env=None, count=COUNT):
        """`count`: how the count label writes a number in the language Kovalin runs in."""
        self.log_path = log_path
        self.count = count
        before, after = count.split("{}")
        self.count_pattern = re.compile(f"^{re.escape(before)}(\\d+){re.escape(after)}$")
        with open(log_path, "wb") as log:
            self.proc = subprocess.Popen([program], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        self.pid = self.proc.pid
        self._app = None

    # -- its life ------------------------------------------------------------------------

    def running(self):
        return self.proc.poll() is None

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")[-4000:]
        except OSError:
            return ""

    def end(self):
        """Ends it (if a test has not) and reaps it."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)

    def wait_exit(self, timeout=d.TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"Kovalin (process {self.pid}) was still running "
                                 f"{timeout:.0f} s later") from None

    # -- its windows -----------------------------------------------------------------------

    def app(self):
        if self._app is None:
            def lookup():
                self._check_alive()
                for app in d.children(pyatspi.Registry.getDesktop(0)):
                    if app.get_process_id() == self.pid:
                        return app
                return None
            self._app = wait_for(lookup, f"Kovalin (process {self.pid}) never showed up on the "
                                 "accessibility bus: is the accessibility bus running?")
        return self._app

    def _check_alive(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"Kovalin ended unexpectedly with status {self.proc.returncode}"
                                 f"; its output:\n{self.log()}")

    def windows(self):
        return [w for w in d.children(self.app()) if d.is_showing(w)]

    def describe_windows(self):
        return ", ".join(f"{w.getRoleName()} '{w.name}'" for w in self.windows()) or "none"

    def window(self, title, roles=None, timeout=d.TIMEOUT):
        """Waits for a shown top-level window with this title and returns it."""
        if roles is not None and not isinstance(roles, (tuple, list)):
            roles = (roles,)

        def shown():
            self._check_alive()
            for w in self.windows():
                if w.name == title and (roles is None or w.getRole() in roles):
                    return w
            return None
        return wait_for(shown, lambda: f"no window titled '{title}' appeared; the windows on "
                        f"screen are: {self.describe_windows()}", timeout)

    def wait_closed(self, window, what):
        def closed():
            return window not in self.windows()
        wait_for(closed, lambda: f"{what} is still open; the windows on screen are: "
                 f"{self.describe_windows()}")

    def main_window(self):
        return self.window(MAIN_NAME, pyatspi.ROLE_FRAME)

    def xid(self, window):
        return d.x_window_of(window, self.pid)

    def press(self, window, *keys):
        d.press(self.xid(window), *keys)

    def screenshot(self, window, name):
        d.screenshot(self.xid(window), name)

    # -- widgets ---------------------------------------------------------------------------

    @staticmethod
    def button(window, name):
        found = d.find(window, pyatspi.ROLE_PUSH_BUTTON, name)
        if found is None:
            names = [b.name for b in d.find_all(window, pyatspi.ROLE_PUSH_BUTTON)]
            raise AssertionError(f"'{window.name}' shows no button '{name}'; its buttons: {names}")
        return found

    @staticmethod
    def column_header(window, name):
        table = Kovalin.table_of(window).queryTable()
        for c in range(table.nColumns):
            header = table.getColumnHeader(c)
            if header is not None and header.name == name:
                return header
        raise AssertionError(f"the list in '{window.name}' has no column '{name}'")

    def reorder(self, window, header):
        """Clicks a column header and waits until the list has rebuilt its rows."""
        table = self.table_of(window).queryTable()
        old = table.getAccessibleAt(0, table.nColumns - 1) if table.nRows else None
        d.click(self.column_header(window, header))
        if old is not None:
            wait_for(lambda: not d.exists(old), f"a click on the header '{header}' left the "
                     "rows as they were")
        return self.list(window)

    def click_button(self, window, name):
        d.click(self.button(window, name))
        d.settle()

    @staticmethod
    def labels(window):
        return d.texts_of(window)

    def count_label(self, window):
        """The text of the 'N个' label, or None."""
        for text in d.texts_of(window):
            if self.count_pattern.match(text):
                return text
        return None

    @staticmethod
    def table_of(window):
        acc = d.find(window, pyatspi.ROLE_TABLE)
        if acc is None:
            raise AssertionError(f"'{window.name}' shows no list")
        return acc

    def list(self, window):
        return d.Table(self.table_of(window))

    def row_count(self, window):
        return self.table_of(window).queryTable().nRows

    def wait_count_matches(self, window):
        """Waits until the count label and the list agree and returns the number of rows."""
        def agree():
            text = self.count_label(window)
            rows = self.row_count(window)
            return rows if text == self.count.format(rows) and rows > 0 else None
        return wait_for(agree, lambda: f"the count label shows '{self.count_label(window)}' but "
                        f"the list has {self.row_count(window)} rows")

    def wait_list(self, window, condition, what, timeout=d.TIMEOUT):
        """Waits until condition(Table) holds; `what` gets the last Table to describe it."""
        last = []

        def check():
            table = self.list(window)
            last[:] = [table]
            return [table] if condition(table) else None  # an empty list is an answer too
        return wait_for(check, lambda: what(last[0]) if last else "the list could not be read",
                        timeout)[0]

    def select_row(self, window, header, text):
        """Scrolls to the row whose `header` cell says `text`, clicks it and waits until it is
        selected. Returns the row's index."""
        acc = self.table_of(window)
        table = d.Table(acc)
        r = table.find_row(header, text)
        if r is None:
            raise AssertionError(f"the list shows no row with '{text}' under '{header}'")
        cell = d.scroll_into_view(acc, r, table.headers.index(header))
        clicked = d.extents(cell)
        d.click(cell)

        def missed():
            info = acc.queryTable()
            return f"clicking the row of '{text}' (row {r}, at {clicked}) did not select it: " \
                f"now at {d.extents(info.getAccessibleAt(r, 1))}, selected rows " \
                f"{list(info.getSelectedRows())}, {d.under_pointer()}"
        wait_for(lambda: d.has_state(acc.queryTable().getAccessibleAt(r, 1),
                                     pyatspi.STATE_SELECTED), missed)
        return r

    def double_click_row(self, window, header, text):
        """Scrolls to the row whose `header` cell says `text` and double-clicks it: two clicks,
        as a person does (a click to select it first would make the second click of the pair
        a third, landing in whatever the double click opened)."""
        acc = self.table_of(window)
        table = d.Table(acc)
        r = table.find_row(header, text)
        if r is None:
            raise AssertionError(f"the list shows no row with '{text}' under '{header}'")
        cell = d.scroll_into_view(acc, r, table.headers.index(header))
        d.click(cell, double=True)
        return r

    def combo(self, window):
        acc = d.find(window, pyatspi.ROLE_COMBO_BOX)
        if acc is None:
            raise AssertionError(f"'{window.name}' shows no drop-down")
        return acc

    # -- message boxes, pickers and the system menu ----------------------------------------

    def message_box(self):
        """Waits for a message box and returns (box, its text, its button names)."""
        def shown():
            self._check_alive()
            for w in self.windows():
                if w.getRole() == pyatspi.ROLE_ALERT:
                    return w
            return None
        box = wait_for(shown, lambda: "no message box appeared; the windows on screen are: "
                       f"{self.describe_windows()}")
        texts = [t for t in d.texts_of(box) if t]
        buttons = [b.name for b in d.find_all(box, pyatspi.ROLE_PUSH_BUTTON)]
        return box, (texts[0] if texts else ""), buttons

    def picker(self, title):
        return self.window(title, pyatspi.ROLE_FILE_CHOOSER)

    def confirm_picker(self, title):
        """Presses the picker's Open button: it takes the file chosen, or in the folder picker
        the folder shown."""
        picker = self.picker(title)
        buttons = d.find_all(picker, pyatspi.ROLE_PUSH_BUTTON)
        button = next((b for b in buttons if b.name in OPEN_BUTTONS), None)
        if button is None:
            raise AssertionError(f"the picker '{title}' has no Open button, only "
                                 f"{[b.name for b in buttons]}")
        name = button.name
        wait_for(lambda: d.has_state(button, pyatspi.STATE_SENSITIVE),
                 f"the picker's '{name}' button stays greyed out")
        d.click(button)
        self.wait_closed(picker, f"the picker '{title}', after '{name}',")

    def cancel_picker(self, title):
        picker = self.picker(title)
        self.press(picker, "Escape")
        self.wait_closed(picker, f"the picker '{title}', after Escape,")

    @staticmethod
    def files_in_picker(picker):
        """The names the picker's file list shows."""
        files = d.find(picker, pyatspi.ROLE_TABLE, "Files")
        if files is None:
            raise AssertionError("the picker shows no list of files")
        table = d.Table(files)
        c = table.headers.index("Name")
        # A name's cell holds the file's icon and its name.
        return [row[c].name or next((part.name for part in d.children(row[c]) if part.name), "")
                for row in table.cells]

    def choose_filter(self, picker, name):
        """Chooses a filter in the picker's drop-down of filters, with clicks."""
        filters = d.find(picker, pyatspi.ROLE_COMBO_BOX)
        if filters is None:
            raise AssertionError("the picker offers no filters")
        d.click(filters)
        item = wait_for(lambda: d.find(self.app(), pyatspi.ROLE_MENU_ITEM, name),
                        f"clicking the filters showed no entry '{name}'")
        d.click(item)
        wait_for(lambda: filters.name == name, lambda: f"the filter shown is '{filters.name}' "
                 f"after choosing '{name}'")

    def choose_in_picker(self, title, path):
        """In the file or folder picker titled `title`, types `path` into the location field
        (Ctrl+L) and confirms it with Enter, as a person who knows the path does. (xdotool
        types letters beyond ASCII by remapping a key for a moment, which a slow program can
        miss: keep such letters out of typed paths.)"""
        picker = self.picker(title)
        wid = self.xid(picker)
        d.press(wid, "ctrl+l")
        field = wait_for(lambda: d.find(picker, pyatspi.ROLE_TEXT),
                         f"Ctrl+L in the picker '{title}' showed no location field")

        def typed():
            return field.queryText().getText(0, -1)
        for _ in range(3):
            d.type_text(wid, path)
            try:
                # (completing a folder's name adds a slash)
                wait_for(lambda: typed().rstrip("/") == path.rstrip("/"), "",
                         timeout=2 * d.SCALE)
                break
            except AssertionError:
                d.press(wid, "ctrl+a")  # a key went astray: type it again over the text
        else:
            raise AssertionError(f"the location field says {typed()!r} after typing {path!r}")

        # Enter may first take a completion the field offers for the path: then once more.
        for _ in range(3):
            d.press(wid, "Return")
            try:
                wait_for(lambda: picker not in self.windows(), "", timeout=d.SCALE)
                return
            except AssertionError:
                pass
        self.wait_closed(picker, f"the picker '{title}', after typing {path} and Enter,")

    def open_system_menu(self, window, how):
        """Opens the system menu: with a key combination, or 'right-click' on the background
        of the dialog (its top left corner, beside the labels). Returns the menu."""
        if how == "right-click":
            x, y, w, h = d.extents(window)
            d.click_at(x + 3, y + 3, button=3)
        else:
            self.press(window, how)

        def menu():
            for w in self.windows():
                item = d.find(w, pyatspi.ROLE_MENU_ITEM)
                if w.getRole() == pyatspi.ROLE_WINDOW and item is not None:
                    return w
            return None
        return wait_for(menu, lambda: f"{how} opened no menu; the windows on screen are: "
                        f"{self.describe_windows()}")


# ---- what the lists look like ---------------------------------------------------------

READABLE = 4.5  # the WCAG's least contrast for text


def row_contrasts(kovalin, window, rows):
    """For these rows of the window's list: {(row, header): (background, text, contrast)},
    measured on a picture of the window, in every column with text."""
    table = kovalin.list(window)
    left, top, _, _ = d.extents(window)
    d.move_pointer(0, 0)  # a list's tool tip would cover rows: out of the way
    _, _, pixels = d.capture(kovalin.xid(window))
    found = {}
    for r in rows:
        for c, header in enumerate(table.headers):
            if not header or not table.rows[r][c]:
                continue  # the check boxes; an empty cell
            x, y, w, h = d.extents(table.cells[r][c])
            # Inside the grid lines, and no wider than the text needs.
            box = (x - left + 3, y - top + 2, min(w - 6, 60), h - 4)
            found[(r, header)] = d.text_contrast(pixels, box)
    return found


def unreadable(contrasts):
    return {k: v for k, v in contrasts.items() if v[2] < READABLE}


def readable_rows(kovalin, window, rows, what):
    """Waits until these rows are drawn readable (painting may lag behind the accessibility
    interface) and returns their measures."""
    last = {}

    def readable():
        last.update(row_contrasts(kovalin, window, rows))
        return dict(last) if last and not unreadable(last) else None
    return wait_for(readable, lambda: f"{what} cannot be read (background, text, contrast): "
                    f"{unreadable(last) or last}")



def _one_replacement_per_byte(error):
    return "\ufffd", error.start + 1


codecs.register_error("kovalin-shown", _one_replacement_per_byte)


def as_shown(text):
    """A name or path as the lists show it: its bytes read as UTF-8, where each byte that is
    not part of a valid character shows as U+FFFD. (Python gives what the system says as a
    str that keeps such bytes; a list on screen cannot.)"""
    return os.fsencode(text).decode("utf-8", "kovalin-shown")


def names_out_of_order(names):
    """The first neighbours out of order whichever case the names are compared in, or None."""
    for a, b in zip(names, names[1:]):
        if a.upper() > b.upper() and a.lower() > b.lower():
            return a, b
    return None


def executable_of(pid):
    """What /proc says the process runs, or None when it cannot be read (gone, kernel thread)."""
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def process_table():
    """Every process whose executable can be read, as {id: path}."""
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            path = executable_of(int(entry))
            if path is not None:
                table[int(entry)] = path
    return table

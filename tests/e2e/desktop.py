"""Drives Kovalin the way a person does: reads the screen through AT-SPI (what a screen reader
sees) and types and clicks with xdotool on the X display."""

import os
import subprocess
import time

import pyatspi
from gi.repository import GLib

# Every wait has a limit; a sanitizer build is slower, so the limit can be stretched.
SCALE = float(os.environ.get("KOVALIN_E2E_TIMEOUT_SCALE", "1"))
TIMEOUT = 15.0 * SCALE
POLL = 0.05
SETTLE = 0.2  # after an action, before looking again: never the way to wait for something


class Gone(Exception):
    """A widget that was being looked at went away."""


def wait_for(condition, what, timeout=TIMEOUT):
    """Polls condition() until it returns something true and returns that. On time-out fails
    with `what` (a text, or a function giving one) saying what the user saw instead."""
    deadline = time.monotonic() + timeout
    trouble = None
    while True:
        try:
            value = condition()
        except (GLib.Error, LookupError, Gone) as e:
            value, trouble = None, e  # the widget changed under us: look again
        if value:
            return value
        if time.monotonic() > deadline:
            try:
                message = what() if callable(what) else what
            except (GLib.Error, LookupError, Gone) as e:
                message = f"{what} (and it could not be described: {e})"
            if trouble is not None:
                message += f" [last error while looking: {trouble}]"
            raise AssertionError(f"after {timeout:.0f} s: {message}")
        time.sleep(POLL)


def settle():
    time.sleep(SETTLE)


# ---- reading the accessibility tree --------------------------------------------------------


def has_state(acc, state):
    return acc.getState().contains(state)


def is_showing(acc):
    return has_state(acc, pyatspi.STATE_SHOWING)


def children(acc):
    out = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            out.append(child)
    return out


def descendants(acc):
    """Every widget below acc, in order, but not the cells of lists (read those via Table)."""
    stack = list(reversed(children(acc)))
    while stack:
        node = stack.pop()
        yield node
        if node.getRole() != pyatspi.ROLE_TABLE:
            stack.extend(reversed(children(node)))


def matching(root, roles=None, name=None, showing=True):
    if roles is not None and not isinstance(roles, (tuple, list, set)):
        roles = (roles,)
    for node in descendants(root):
        if roles is not None and node.getRole() not in roles:
            continue
        if name is not None and node.name != name:
            continue
        if showing and not is_showing(node):
            continue
        yield node


def find_all(root, roles=None, name=None, showing=True):
    """The widgets below root with one of these roles (and this name), shown ones only."""
    return list(matching(root, roles, name, showing))


def find(root, roles=None, name=None, showing=True):
    """The first of find_all(), or None; it stops looking at the first."""
    return next(matching(root, roles, name, showing), None)


def exists(acc):
    """False once the widget behind an accessible object has gone (a list's rows rebuilt)."""
    try:
        return acc.getIndexInParent() >= 0 and not has_state(acc, pyatspi.STATE_DEFUNCT)
    except GLib.Error:
        return False


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def texts_of(root, roles=(pyatspi.ROLE_LABEL,)):
    return [node.name for node in find_all(root, roles)]


class Table:
    """A list as it is on screen: its column headers and the texts and states of its cells."""

    def __init__(self, acc):
        self.acc = acc
        table = acc.queryTable()
        self.headers = [
            (table.getColumnHeader(c).name if table.getColumnHeader(c) else "")
            for c in range(table.nColumns)
        ]
        self.cells = []
        for r in range(table.nRows):
            row = []
            for c in range(table.nColumns):
                cell = table.getAccessibleAt(r, c)
                if cell is None:
                    raise Gone("a cell went away while reading the list")
                row.append(cell)
            self.cells.append(row)
        self.rows = [[cell.name for cell in row] for row in self.cells]

    def __len__(self):
        return len(self.rows)

    def column(self, header):
        if header not in self.headers:
            raise AssertionError(f"the list has no column '{header}', only {self.headers}")
        c = self.headers.index(header)
        return [row[c] for row in self.rows]

    def find_row(self, header, text):
        column = self.column(header)
        return column.index(text) if text in column else None

    def checked_rows(self):
        """Rows whose check box (the leading column, whose header shows no text) is ticked."""
        return [r for r, row in enumerate(self.cells) if has_state(row[0], pyatspi.STATE_CHECKED)]


# ---- the X side: windows, keys and clicks --------------------------------------------------


def xdotool(*args, timeout=TIMEOUT):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                            timeout=timeout, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
    return result.stdout


def x_windows(pid=None):
    """The visible X windows of a process (or the visible top-level windows of every process)
    with their geometry."""
    which = ["--pid", str(pid)] if pid is not None else ["--maxdepth", "1", "--name", ""]
    result = subprocess.run(["xdotool", "search", "--onlyvisible", *which],
                            capture_output=True, text=True, timeout=TIMEOUT,
                            stdin=subprocess.DEVNULL)
    windows = {}
    for wid in result.stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                                  capture_output=True, text=True, timeout=TIMEOUT,
                                  stdin=subprocess.DEVNULL)
        if geometry.returncode != 0:
            continue  # it went away meanwhile
        values = dict(line.split("=", 1) for line in geometry.stdout.split() if "=" in line)
        windows[int(wid)] = tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return windows


def x_window_of(window, pid):
    """The X window that shows the top-level widget `window`: the one at its place and size."""
    box = extents(window)

    def matching():
        for wid, geometry in x_windows(pid).items():
            if all(abs(a - b) <= 2 for a, b in zip(geometry, box)):
                return wid
        return None

    return wait_for(matching, lambda: f"no X window of process {pid} lies at {box} "
                    f"where '{window.name}' is; there are {x_windows(pid)}")


def focus(wid):
    # Xvfb has no window manager: give the keyboard focus directly.
    xdotool("windowfocus", "--sync", wid)


def press(wid, *keys):
    focus(wid)
    xdotool("key", "--clearmodifiers", "--delay", 40, *keys)


def type_text(wid, text):
    focus(wid)
    xdotool("type", "--clearmodifiers", "--delay", 15, text)


# GTK's overlay scroll bar takes the pointer this close to it (5 px, 10 once it has it) and then
# covers the bottom of the list's last row in sight: a person points above it.
SCROLL_BAR_REACH = 11


def aim(acc):
    """Where a person points at a widget: its middle, or, for a list's cell within reach of the
    list's horizontal scroll bar, the cell's part above that reach."""
    x, y, w, h = extents(acc)
    if w <= 0 or h <= 0:
        raise AssertionError(f"'{acc.name}' ({acc.getRoleName()}) has no place on the screen")
    middle = (x + w // 2, y + h // 2)
    pane = acc.parent.parent if acc.getRole() == pyatspi.ROLE_TABLE_CELL else None
    if pane is None or pane.getRole() != pyatspi.ROLE_SCROLL_PANE:
        return middle
    for bar in children(pane):
        bx, by, bw, bh = extents(bar)
        if bar.getRole() == pyatspi.ROLE_SCROLL_BAR and bw > bh and is_showing(bar) and \
                by - SCROLL_BAR_REACH < middle[1]:
            return middle[0], max(y + 1, by - SCROLL_BAR_REACH)
    return middle


def click(acc, button=1, double=False):
    """Clicks a widget where a person would (button 3: the right button)."""
    click_at(*aim(acc), button, double)


def move_pointer(x, y):
    # `mousemove --sync` waits for a motion, which never comes when the pointer is there.
    if pointer_location() != (x, y):
        xdotool("mousemove", "--sync", x, y)


def pointer_location():
    where = dict(line.split("=", 1) for line in xdotool("getmouselocation", "--shell").split()
                 if "=" in line)
    return int(where["X"]), int(where["Y"])


def windows_under_pointer():
    """The visible top-level X windows the pointer is on. (xdotool's own answer names only a
    window a window manager has taken in, and there is none on the test display.)"""
    x, y = pointer_location()
    root = int(xdotool("search", "--maxdepth", "0", "--name", "").split()[0])
    return [wid for wid, (wx, wy, w, h) in x_windows().items()
            if wid != root and wx <= x < wx + w and wy <= y < wy + h]


def under_pointer():
    """Where the pointer is and which windows (of which processes) it is on: what a tool tip
    or a click meets there."""
    described = []
    for wid in windows_under_pointer():
        owner = subprocess.run(["xdotool", "getwindowpid", str(wid)], capture_output=True,
                               text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        name = subprocess.run(["xdotool", "getwindowname", str(wid)], capture_output=True,
                              text=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)
        described.append(f"{wid} '{name.stdout.strip()}' of process "
                         f"{owner.stdout.strip() or '(unknown)'}")
    return f"pointer at {pointer_location()} on windows {described or 'none'}"


def click_at(x, y, button=1, double=False, repeat=1):
    move_pointer(x, y)
    if double:
        xdotool("click", "--repeat", 2, "--delay", 80, button)
    else:
        xdotool("click", "--repeat", repeat, "--delay", 4, button)


def scroll_into_view(table, row, column=1):
    """Turns the mouse wheel over a list until a row is wholly in sight below the headers, and
    returns that cell: what a person does before clicking a row far down a long list."""
    tx, ty, tw, th = extents(table)
    header = table.queryTable().getColumnHeader(column)
    top = ty + (extents(header)[3] if header is not None else 0)

    def visible_cell():
        info = table.queryTable()
        cell = info.getAccessibleAt(row, column)
        if cell is None:
            raise Gone("the row went away")
        x, y, w, h = extents(cell)
        if top <= y and y + h <= ty + th:  # the whole row: one cut by an edge is not in sight
            return cell
        # Which row is in the middle now: the wheel turns by about two rows a notch.
        middle = table.queryComponent().getAccessibleAtPoint(tx + tw // 2, ty + th // 2,
                                                            pyatspi.DESKTOP_COORDS)
        shown = info.getRowAtIndex(middle.getIndexInParent()) if middle is not None else -1
        notches = max(1, min(abs(row - shown) // 3, 200))
        click_at(tx + tw // 2, ty + th // 2, 4 if row < shown else 5, repeat=notches)
        settle()
        return None

    return wait_for(visible_cell, f"row {row} of the list never came into sight by scrolling")


def screenshot(wid, name):
    """Saves a PNG of a window into $KOVALIN_SCREENSHOTS (for the README), when it is set."""
    folder = os.environ.get("KOVALIN_SCREENSHOTS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    settle()  # let it paint
    subprocess.run(["import", "-window", str(wid), "-strip", "-resize", "700x>",
                    "-define", "png:compression-level=9", os.path.join(folder, name)],
                   check=True, timeout=TIMEOUT, stdin=subprocess.DEVNULL)


def capture(wid):
    """The pixels of a window: (width, height, pixels), pixels[y][x] an (r, g, b) tuple."""
    ppm = subprocess.run(["import", "-window", str(wid), "-depth", "8", "ppm:-"],
                         capture_output=True, check=True, timeout=TIMEOUT,
                         stdin=subprocess.DEVNULL).stdout
    # "P6 width height 255" and one whitespace byte, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    data = ppm[at + 1:]
    rows = [[tuple(data[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def luminance(rgb):
    """Relative luminance of an sRGB colour, as the WCAG defines it."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The WCAG contrast ratio of two colours, from 1 to 21."""
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(pixels, box):
    """In a box (x, y, w, h) of the pixels that holds text: (background, text colour, their
    contrast). The background is the commonest colour; the text colour that of the glyphs'
    solid strokes: of the colours that stand out from the background, the one furthest from
    it that more than one pixel has. (A smoothed face draws most of a small glyph's pixels in
    shades between the two, so the commonest of them is an edge's, not the text's colour; a
    lone pixel may be a stray one.) Text that does not stand out gives the background twice,
    contrast 1."""
    x0, y0, w, h = box
    counts = {}
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            counts[pixels[y][x]] = counts.get(pixels[y][x], 0) + 1
    background = max(counts, key=counts.get)
    strokes = [c for c, n in counts.items() if n > 1 and contrast(c, background) >= 1.5]
    text = max(strokes, key=lambda c: contrast(c, background)) if strokes else background
    return background, text, contrast(background, text)


def keys(*names):
    """Keys for whatever has grabbed the keyboard (an open menu), without moving the focus."""
    xdotool("key", "--delay", 40, *names)

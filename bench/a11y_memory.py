"""The private memory a refresh of the process list keeps while an accessibility client is
connected, as a screen reader is: Kovalin is started, the client listens to its events and
presses "刷新" through AT-SPI again and again; the growth of Kovalin's private memory
(Private_Dirty of /proc/<pid>/smaps_rollup) over the measured refreshes, per refresh, is
printed. Run by bench/a11y_memory.sh, in a session with the accessibility bus.

The toolkit's accessibility bridge holds every cell it has sent a client (in an event or an
answer) for 16 seconds after it last did, whatever else holds it: a refresh's cells go that
long after it. So a batch of refreshes is made first and the bridge given the time to let
their cells go; then the measured batch, and the same time again: what it kept is what stays
past that time, what grows without end. What the bridge held during the first batch, per
refresh, is printed beside it.

    a11y_memory.py PROGRAM HINTED WARMUP REFRESHES

HINTED processes that need a restart are started first (so that as many rows carry a hint);
the caller starts them and ends them."""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, hinted, warmup, refreshes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
    int(sys.argv[4])
TIMEOUT = 30
# How long the bridge holds a cell it sent (at-spi2-atk's lease, 15 s rounded up), and a
# second for the timer that ends it.
LEASE_SECONDS = 17


def private_kb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Private_Dirty:"):
                return int(line.split()[1])
    raise SystemExit(f"no Private_Dirty for process {pid}")


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            found = condition()
        except GLib.Error:
            found = None
        if found:
            return found
        pump()
        time.sleep(0.01)
    raise SystemExit(f"after {TIMEOUT} s: {what}")


def pump():
    """Takes in the events the client was sent, as a screen reader does."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def descendants(acc, role):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRole() == role:
            yield child
        if child.getRole() != pyatspi.ROLE_TABLE:
            yield from descendants(child, role)


heard = []
# What a screen reader listens to: the events that tell it what changed on the screen.
pyatspi.Registry.registerEventListener(lambda event: heard.append(event.type),
                                       "object:state-changed", "object:property-change",
                                       "object:children-changed", "object:text-changed",
                                       "object:active-descendant-changed", "focus:", "window")
app_process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    def application():
        if app_process.poll() is not None:
            raise SystemExit(f"{program} ended with status {app_process.returncode}")
        return next((a for a in pyatspi.Registry.getDesktop(0)
                     if a is not None and a.get_process_id() == app_process.pid), None)
    app = wait_for(application, "Kovalin never showed up on the accessibility bus")
    window = wait_for(lambda: next((w for w in app if w.getRole() == pyatspi.ROLE_FRAME), None),
                      "Kovalin showed no window")
    refresh = wait_for(lambda: next((b for b in descendants(window, pyatspi.ROLE_PUSH_BUTTON)
                                     if b.name == "刷新"), None), "no button 刷新")
    table = wait_for(lambda: next(descendants(window, pyatspi.ROLE_TABLE), None), "no list")

    def press_refresh():
        """Presses 刷新 and waits until the list has been filled again: a cell read before is
        gone."""
        cells = table.queryTable()
        before = cells.getAccessibleAt(0, cells.nColumns - 1)
        refresh.queryAction().doAction(0)

        def gone():
            try:
                return before.getIndexInParent() < 0 or \
                    before.getState().contains(pyatspi.STATE_DEFUNCT)
            except GLib.Error:
                return True
        wait_for(gone, "a refresh never came")

    def refresh_and_let_go():
        """Refreshes and waits until the bridge has let go of those refreshes' cells, taking in
        what it is sent meanwhile."""
        for _ in range(refreshes):
            press_refresh()
        held = private_kb(app_process.pid)
        deadline = time.monotonic() + LEASE_SECONDS
        while time.monotonic() < deadline:
            pump()
            time.sleep(0.05)
        return held

    for _ in range(warmup):
        press_refresh()
    before = private_kb(app_process.pid)
    held = refresh_and_let_go()
    start = private_kb(app_process.pid)
    refresh_and_let_go()
    end = private_kb(app_process.pid)
    print(f"{hinted:3d} rows with a hint: private memory {start / 1024:.1f} -> {end / 1024:.1f} MB "
          f"over {refreshes} refreshes, kept {(end - start) / refreshes:.2f} kB per refresh "
          f"(held for the bridge {(held - before) / refreshes:.2f} kB per refresh; "
          f"{len(heard)} events heard)")
finally:
    app_process.kill()
    app_process.wait()

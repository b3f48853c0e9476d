"""What Orca, the desktop's screen reader, says as a blind user goes through Kovalin's windows by
the keyboard alone, in Chinese and in English.

Orca runs on the test's display beside a window manager (Openbox: a screen reader follows the
window the manager makes active), in the language the test gives it. What it would speak it
writes to its debug output, which is read here through a pseudo-terminal: to a terminal Orca
writes line by line, to a file only in blocks. Nothing is played: speech-dispatcher, which Orca
starts, has no sound to play on."""

import gettext
import os
import re
import subprocess
import threading
import tty

import pyatspi
import pytest

import desktop as d
from kovalin import names_out_of_order

# Kovalin's own texts in each language the tests hear it in (po/en.po for English).
LANGUAGES = {
    "zh": dict(locale="zh_CN.UTF-8", count="{}个", view="查看加载文件...", refresh="刷新",
               process_label="进程:", loaded_files="查看进程加载文件", about_entry="关于 Kovalin(A)...",
               version="Kovalin 1.0 版", notice="自由软件，按原样提供。", marks="标记",
               name_column="进程", select_first="请先选中要查看的进程!", list_label="当前进程:",
               search="搜索加载文件...", open="打开"),
    "en": dict(locale="en_US.UTF-8", count="{}", view="View Loaded Files...", refresh="Refresh",
               process_label="Process:", loaded_files="Loaded Files of a Process",
               about_entry="About Kovalin...", version="Kovalin Version 1.0",
               notice="Free software, provided as is.", marks="Marked", name_column="Process",
               select_first="Please select the process to view first.",
               list_label="Current processes:", search="Find Loaded File...", open="Open"),
}
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)? ?\{")


class Orca:
    """A running Orca and what it has said."""

    def __init__(self, prefs, env, log):
        self.said = []
        self._lock = threading.Lock()
        master, terminal = os.openpty()
        tty.setraw(terminal)  # the lines as written, without a terminal's rewriting
        self._master, self._terminal = master, terminal
        self.proc = subprocess.Popen(
            ["orca", "--user-prefs", str(prefs), "--debug-file", os.ttyname(terminal)],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        # (kept open here too: with no end of the terminal left open, reading it fails)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        # All of it, always: Orca waits on a full terminal.
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 1 << 16)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                found = SPEECH.search(line.decode("utf-8", "replace"))
                # (A key's name, echoed as it is pressed, ends in a space: not kept.)
                if found and not found.group(1).endswith(" "):
                    with self._lock:
                        self.said.append(found.group(1).strip())

    def mark(self):
        with self._lock:
            return len(self.said)

    def since(self, mark):
        with self._lock:
            return list(self.said[mark:])

    def hears(self, mark, *texts, what=""):
        """Waits until Orca has said, since `mark`, every one of these texts (each inside one
        utterance) and returns what it said."""
        def heard():
            said = self.since(mark)
            return said if all(any(t in u for u in said) for t in texts) else None
        return d.wait_for(heard, lambda: f"{what}: Orca said {self.since(mark)}, without "
                          f"{[t for t in texts if not any(t in u for u in self.since(mark))]}")

    def key(self, *keys, expect=(), what=""):
        """Presses keys and waits until Orca has said the `expect` texts; returns what it said."""
        mark = self.mark()
        d.keys(*keys)
        return self.hears(mark, *expect, what=what or " ".join(keys))

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        os.close(self._terminal)
        os.close(self._master)


@pytest.fixture(scope="module", params=sorted(LANGUAGES))
def orca(request, workdir):
    """Orca in one language, with Openbox managing the windows; both ended after the module."""
    texts = LANGUAGES[request.param]
    version = subprocess.run(["orca", "--version"], capture_output=True, text=True,
                             timeout=d.TIMEOUT).stdout.strip()
    assert version, "orca --version says nothing: is Debian's orca installed?"
    # Under the sanitizers the chooser's Down has been seen to choose nothing for 45 s, for a
    # cause not yet found; the plain build's run hears everything these tests check.
    if os.environ.get("KOVALIN_E2E_SANITIZED"):
        pytest.skip("not yet under the sanitizers: the chooser's Down was seen to choose "
                    "nothing there")
    # Orca runs once for each user: one already running (the user's own screen reader, or
    # another run of these tests) would make this one refuse to start, and is not ours to end.
    running = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                             capture_output=True, text=True, timeout=d.TIMEOUT).stdout.split()
    if running:
        pytest.skip(f"Orca runs already for this user (process {', '.join(running)}), and "
                    "Orca starts only once for a user")
    env = {**os.environ, "LANG": texts["locale"], "LC_ALL": texts["locale"], "LANGUAGE": ""}
    # Orca's speech is read from a pseudo-terminal (to a file it writes in blocks).
    try:
        for end in os.openpty():
            os.close(end)
    except OSError as e:
        pytest.skip(f"no pseudo-terminal to read Orca's speech from ({e})")
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    prefs = workdir / f"orca-{request.param}"
    prefs.mkdir(exist_ok=True)
    log_path = workdir / f"orca-{request.param}.log"
    reader = None
    try:
        with open(log_path, "wb") as log:
            reader = Orca(prefs, env, log)
        d.wait_for(lambda: reader.said, lambda: f"Orca {version} never said anything; it "
                   f"printed: {log_path.read_text(errors='replace')[-2000:]}",
                   timeout=d.TIMEOUT * 2)
        reader.texts = texts
        reader.env = env
        yield reader
    finally:
        # The window manager goes whatever happened: the other tests' windows have none.
        if reader is not None:
            reader.end()
        manager.terminate()
        manager.wait(timeout=10)


@pytest.fixture
def heard(orca, start_kovalin):
    """Kovalin started in Orca's language, once Orca has announced its window and its list."""
    mark = orca.mark()
    kovalin = start_kovalin(count=orca.texts["count"], LANG=orca.env["LANG"],
                            LC_ALL=orca.env["LC_ALL"], LANGUAGE="")
    orca.hears(mark, orca.texts["list_label"], what="Kovalin's window, as it opened")
    return kovalin


def tab_to(orca, name, key="Tab"):
    """Presses Tab until Orca names the control; fails on a Tab stop where it says nothing."""
    for _ in range(12):
        said = orca.key(key, what=f"{key}, looking for {name}: a Tab stop where Orca says nothing")
        if any(name in u for u in said):
            return said
    raise AssertionError(f"{key} never reached '{name}'")


def chooser_entry(kovalin, dialog):
    """The chooser's choice as a screen reader is given it: (text, position, count)."""
    entry = kovalin.combo(dialog).querySelection().getSelectedChild(0)
    return entry.name, entry.getIndexInParent() + 1, entry.parent.childCount


def open_loaded_files(orca, kovalin):
    """From the process list with the first process chosen: the loaded-files dialog, as Orca
    announces it opening."""
    t = orca.texts
    orca.key("Down", what="choosing the first process")
    tab_to(orca, t["view"])
    said = orca.key("space", expect=(t["loaded_files"],), what="opening the loaded files")
    return kovalin.window(t["loaded_files"]), said


def test_the_chooser_says_each_choice_and_where_it_is(orca, heard):
    t = orca.texts
    dialog, said = open_loaded_files(orca, heard)
    text, _, _ = chooser_entry(heard, dialog)
    # The dialog says which process it shows as it opens.
    assert any(f"{t['process_label']} {text}" in u for u in said), said

    # The chooser by its label (not the files list's), with its choice.
    said = tab_to(orca, t["process_label"])
    assert any(text in u for u in said), f"the chooser was reached without its choice: {said}"
    for key in ("Down", "Down", "Up"):
        mark = orca.mark()
        d.keys(key)
        d.wait_for(lambda: chooser_entry(heard, dialog)[0] != text, f"{key} chose nothing")
        text, position, count = chooser_entry(heard, dialog)
        said = orca.hears(mark, text, what=f"{key} in the chooser")
        assert not any("table" in u for u in said), f"{key} led Orca into the drop-down: {said}"
    # Where Am I (the keypad's Enter) gives the position among the entries.
    said = orca.key("KP_Enter", expect=(text,), what="Where Am I")
    assert any(re.search(rf"\b{position}\b", u) and re.search(rf"\b{count}\b", u)
               for u in said), f"Where Am I did not say {position} of {count}: {said}"


def test_dialogs_are_read_as_they_open(orca, heard):
    t = orca.texts
    # The About box from the process list's own menu (Shift+F10), its texts read.
    orca.key("shift+F10", what="Shift+F10")
    orca.key("Up", expect=(t["about_entry"],), what="the system menu's last entry")
    orca.key("Return", expect=(t["version"], t["notice"]), what="the About box opening")
    orca.key("Escape", expect=(t["list_label"],), what="the About box closing")

    # And from the loaded-files dialog's, with the Menu key.
    dialog, _ = open_loaded_files(orca, heard)
    orca.key("Menu", what="the Menu key in the loaded-files dialog")
    orca.key("Up", expect=(t["about_entry"],), what="its system menu's last entry")
    orca.key("Return", expect=(t["version"], t["notice"]), what="the About box opening")
    orca.key("Escape", expect=(t["loaded_files"],), what="the About box closing")


def test_headers_order_by_name_from_the_keyboard(orca, heard, testprogs, workdir):
    t = orca.texts
    for name in ["kvtest-Beta", "kvtest-Gamma", "kvtest-alpha"]:
        testprogs.start(workdir / "order", name)
    main = heard.main_window()
    tab_to(orca, t["refresh"])
    orca.key("space", what="refreshing for the test programs")
    heard.wait_list(main, lambda table: "kvtest-alpha" in table.column(t["name_column"]),
                    lambda table: f"the test programs are not listed: {table.rows}")
    tab_to(orca, t["marks"], key="shift+Tab")  # the header of the marks: named, though blank
    orca.key("Right", expect=(t["name_column"],), what="the next header")
    before = heard.list(main).column(t["name_column"])
    assert names_out_of_order(before), f"the list was in order already: {before}"
    d.keys("space")  # (Orca says nothing of a new order: the list shows it)
    heard.wait_list(main, lambda table: names_out_of_order(table.column(t["name_column"])) is None,
                    lambda table: "Space on a header left the names out of order: "
                    f"{table.column(t['name_column'])}")


def test_a_row_reads_its_mark(orca, testprog, heard):
    """After a search, the process that loaded the file reads with its mark, named."""
    t = orca.texts
    tab_to(orca, t["search"])
    orca.key("space", what="opening the file-open dialog")
    picker = heard.picker(t["open"])
    # The path typed into its location field (Ctrl+L), as a person who knows it does.
    orca.key("ctrl+l", what="the picker's location field")
    d.xdotool("type", "--delay", 15, testprog.library)
    d.wait_for(lambda: any(f.queryText().getText(0, -1) == testprog.library
                           for f in d.find_all(picker, pyatspi.ROLE_TEXT)),
               "the location field never held the path typed")
    # Return may first take a completion the field offers for the path: then once more, as a
    # person does.
    for _ in range(3):
        d.keys("Return")
        try:
            d.wait_for(lambda: picker not in heard.windows(), "", timeout=d.SCALE)
            break
        except AssertionError:
            pass
    heard.wait_closed(picker, "the picker, after Return")
    table = heard.wait_list(heard.main_window(), lambda table: len(table.checked_rows()) == 1,
                            lambda table: f"the search marked rows {table.checked_rows()}")
    # Orca's own words for the two states, in its language.
    words = gettext.translation("orca", localedir="/usr/share/locale",
                                languages=[t["locale"].split(".")[0]], fallback=True)
    checked, unchecked = (words.pgettext("checkbox", state) for state in ("checked", "not checked"))
    tab_to(orca, t["list_label"], key="shift+Tab")
    # Down from the first row to the marked one, each row read on the way.
    orca.key("End", what="the last row")
    said = orca.key("Home", what="the first row")
    for _ in range(len(table)):
        if f"{testprog.pid}." in said:
            break
        said = orca.key("Down", what="the next row")
    # What it read of the marked row: its mark's state comes just before its name and id.
    at = max(i for i, u in enumerate(said) if u == f"{testprog.pid}.")
    marks = [u for u in said[max(0, at - 3):at] if t["marks"] in u]
    assert marks and checked in marks[-1] and unchecked not in marks[-1], \
        f"the marked row was read without its mark: {said[max(0, at - 3):at + 2]}"


def test_message_box_and_refresh_are_announced(orca, heard):
    t = orca.texts
    main = heard.main_window()
    # Nothing chosen yet: the message box, by the program's caption, not GTK's word for it.
    tab_to(orca, t["view"])
    said = orca.key("space", expect=(t["select_first"],), what="a message box opening")
    box = next(w for w in heard.windows() if w.getRole() == pyatspi.ROLE_ALERT)
    assert box.name == "kovalin" and any("kovalin" in u for u in said), (box.name, said)
    # (GTK's word, which Orca's own for an alert is too in Chinese.)
    assert not any("Warning" in u for u in said), said
    orca.key("Return", what="closing the message box")
    heard.wait_closed(box, "the message box")

    # 刷新 says the new count, once.
    tab_to(orca, t["refresh"], key="shift+Tab")
    mark = orca.mark()
    d.keys("space")
    rows = heard.wait_count_matches(main)
    count = t["count"].format(rows)
    said = orca.hears(mark, count, what="pressing 刷新")
    assert sum(u == count for u in said) == 1, f"the count was not said once: {said}"

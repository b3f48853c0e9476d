"""The command line of the installed program, as a script or a person at a terminal uses it:
no display at all or one that is not there, processes that need a restart, names that are not
UTF-8 or hold a tab or a newline, and its failures. It never loads the toolkit."""

import json
import os
import shutil

import pytest

from cli import exact, kovalin, lines

NO_DISPLAY = [{}, {"DISPLAY": ":4242"}]  # none, and one where no server answers


@pytest.mark.parametrize("display", NO_DISPLAY, ids=["no display", "a display that is not there"])
def test_stale_processes_without_a_display(display, testprogs, workdir):
    folder = workdir / f"cli-stale-{len(os.listdir(workdir))}"
    _, library = testprogs.install(folder / "bin")
    updated, removed = folder / "libupdated.so", folder / "libremoved.so"
    for path in (updated, removed):
        shutil.copy2(library, path)
    replaced = testprogs.start(folder / "bin", maps=[updated])
    deleted = testprogs.start(folder / "bin", maps=[removed])
    shutil.copy2(library, f"{updated}.new")
    os.rename(f"{updated}.new", updated)
    os.unlink(removed)
    fresh = testprogs.start(folder / "bin", maps=[updated])

    # The dynamic loader names every library it loads: no toolkit, no windows' module.
    out, err = kovalin("--stale", env={**display, "LD_DEBUG": "files"})
    assert b"file=libstdc++" in err, "LD_DEBUG said nothing about the libraries loaded"
    for toolkit in (b"libgtk-3", b"libgdk-3", b"libwx_", b"libX11", b"libkovalin-gui"):
        assert toolkit not in err, f"kovalin --stale loaded {toolkit.decode()}"
    # The unit each process runs in comes after the first three fields.
    found = {(int(pid), os.fsdecode(path)) for pid, name, path, _unit in lines(out)}
    assert (replaced.pid, f"{updated} (deleted)") in found
    assert (deleted.pid, f"{removed} (deleted)") in found
    assert not any(pid == fresh.pid for pid, _ in found), "the process of the new file is listed"

    document = json.loads(kovalin("--stale", "--json", env=display)[0])
    stale = {p["pid"]: p["stale_files"] for p in document["processes"]}
    assert stale[replaced.pid] == [f"{updated} (deleted)"]
    assert fresh.pid not in stale

    # Who loaded the new file: only the process started after it came.
    out, _ = kovalin("--who-loaded", str(updated), env=display)
    assert [int(f[0]) for f in lines(out)] == [fresh.pid]


def test_names_that_are_not_utf8_or_hold_a_tab_or_a_newline(testprogs, workdir):
    folder = workdir / os.fsdecode(b"odd-\xff\xfe-\xe4\xb8")
    name = "kv\ttab\nline\\x"
    proc = testprogs.start(folder, name)
    program = os.fsencode(proc.program)

    # Tab-separated: the bytes as they are, but for the escapes of \, tab and newline.
    escaped = program.replace(b"\\", b"\\\\").replace(b"\t", b"\\t").replace(b"\n", b"\\n")
    out, _ = kovalin("--list")
    mine = [f for f in lines(out) if f[0] == str(proc.pid).encode()]
    assert mine == [[str(proc.pid).encode(), b"kv\\ttab\\nline\\\\x", escaped]], mine
    assert all(len(f) == 3 for f in lines(out)), "a line of --list has more or fewer fields"

    # JSON: each name's "_bytes" member where it is not UTF-8 (else the string) gives back the
    # bytes.
    for args in (["--json", "--list"], ["--loaded", str(proc.pid), "--json"]):
        document = json.loads(kovalin(*args)[0])
        entries = document["processes"] if "processes" in document else [document]
        entry = next(p for p in entries if p["pid"] == proc.pid)
        assert exact(entry, "path") == program
        assert exact(entry, "name") == os.fsencode(name)
    assert exact(document["files"][0], "path") == program
    assert [exact(f, "path") for f in document["files"]].count(os.fsencode(proc.library)) == 1

    document = json.loads(kovalin("--json", "--who-loaded", proc.library)[0])
    assert exact(document, "file") == os.fsencode(proc.library)
    assert proc.pid in [p["pid"] for p in document["processes"]]

    # Copied under its own name, and said so.
    into = workdir / f"copy-{proc.pid}"
    into.mkdir()
    out, _ = kovalin("--copy", str(proc.pid), str(into))
    assert [f[0] for f in lines(out)] == [b"copied"] * len(lines(out))
    with open(program, "rb") as original:
        assert (into / name).read_bytes() == original.read()


def reaches_terminal(data):
    """Whether the bytes hold a C1 control, which a terminal takes as a command: a character
    U+0080 to U+009F, or a lone byte 0x80 to 0x9F that is no part of a UTF-8 character."""
    return any("\x80" <= c <= "\x9f" or "\udc80" <= c <= "\udc9f"
               for c in data.decode("utf-8", "surrogateescape"))


def names_in(value):
    """The bytes of every name and path in a JSON answer."""
    if isinstance(value, list):
        for v in value:
            yield from names_in(v)
    elif isinstance(value, dict):
        for key, v in value.items():
            if isinstance(v, str) and not key.endswith("_bytes"):
                yield exact(value, key)
            elif key == "stale_files":
                yield from exact(value, key)
            else:
                yield from names_in(v)


def test_names_with_c1_controls_reach_no_terminal(testprogs, workdir):
    # CSI as a character and as a lone byte, beside a character whose UTF-8 holds 0x80 (À).
    name = "kv-\x9bK-" + os.fsdecode(b"\x9b") + "K-\xc0"
    escaped = b"kv-\\xc2\\x9bK-\\x9bK-\xc3\x80"
    folder = workdir / "c1"
    _, library = testprogs.install(folder, name)
    mapped = folder / "lib\x85.so"
    shutil.copy2(library, mapped)
    proc = testprogs.start(folder, name, maps=[mapped])
    pid = str(proc.pid)
    into = workdir / "c1-copy"
    into.mkdir()

    for args in (["--list"], ["--loaded", pid], ["--who-loaded", mapped], ["--copy", pid, into],
                 ["--stale"], ["--who-loaded", f"{folder}/{name}.none"],
                 ["--copy", pid, f"{folder}/{name}.none"]):
        if args == ["--stale"]:
            os.unlink(mapped)  # stale from here on
        out, err = kovalin(*args, check_status=None)
        assert not reaches_terminal(out + err), (args, out, err)
        assert escaped in out + err, (args, out, err)
        if err:
            continue
        # JSON: the same names, whole again once read.
        document = json.loads(kovalin("--json", *args, check_status=None)[0])
        assert os.fsencode(name) in b"\0".join(names_in(document)), (args, document)


@pytest.mark.parametrize("args, status", [
    (["--bogus"], 2), (["--loaded"], 2), (["--loaded", "x"], 2), (["--list", "--stale"], 2),
    (["--loaded", "0"], 1), (["--who-loaded", "/nonexistent/lib.so"], 1),
    (["--copy", "self", "/nonexistent"], 1), (["--copy", "self"], 2),
    (["--who-loaded", "libc.so.6"], 1),
])
def test_failures_say_one_line(args, status):
    args = [str(os.getpid()) if a == "self" else a for a in args]
    out, err = kovalin(*args, check_status=status)
    assert out == b""
    assert err.startswith(b"kovalin: ") and err.count(b"\n") == 1 and err.endswith(b"\n"), err


def test_help_and_version():
    out, _ = kovalin("--version")
    assert out.startswith(b"kovalin 1.") and out.endswith(b"\n") and out.count(b"\n") == 1
    out, _ = kovalin("--help")
    assert "用法: kovalin" in out.decode()

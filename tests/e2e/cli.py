"""The installed program's command line, run as a script runs it: no display, bytes out."""

import os
import subprocess
from urllib.parse import unquote_to_bytes

from conftest import PROGRAM


def kovalin(*args, env=None, check_status=0):
    """Runs the program with these arguments and no display; (stdout, stderr) as bytes."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD")}
    environment.update(env or {})
    result = subprocess.run([str(PROGRAM), *args], env=environment, capture_output=True,
                            stdin=subprocess.DEVNULL, timeout=60)
    if check_status is not None:
        assert result.returncode == check_status, \
            f"kovalin {' '.join(map(str, args))} ended with {result.returncode}: {result.stderr!r}"
    return result.stdout, result.stderr


def lines(out):
    return [line.split(b"\t") for line in out.splitlines()]


def exact(entry, key):
    """The bytes of a name or path in kovalin's JSON: its "KEY_bytes" member, percent-encoded,
    where the name is not UTF-8; else the string itself (a list for "stale_files")."""
    if f"{key}_bytes" in entry:
        encoded = entry[f"{key}_bytes"]
        return [unquote_to_bytes(e) for e in encoded] if isinstance(encoded, list) else \
            unquote_to_bytes(encoded)
    value = entry[key]
    return [v.encode() for v in value] if isinstance(value, list) else value.encode()

#!/usr/bin/env python3
"""The game built from POSIX calls alone, as on macOS and the BSDs: its
executable asks the C library for none of Linux's own calls, and names no
path under /proc."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import VISELICA, needs  # noqa: E402

# Calls that Linux has and macOS or the BSDs lack, with glibc's own for the
# real-time signals' numbers; a name ending in "_" stands for all that begin so.
LINUX_ONLY = ["ppoll", "pipe2", "dup3", "accept4", "signalfd", "epoll_", "eventfd", "inotify_",
              "__libc_current_sigrtmin", "__libc_current_sigrtmax"]


def imported(path):
    """The names of the functions `path` takes from shared libraries, without versions."""
    out = subprocess.run(["nm", "-D", "--undefined-only", path], capture_output=True, text=True,
                         check=True, timeout=harness.DEADLINE).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


@needs("nm")
class Portable(unittest.TestCase):
    def test_no_call_of_linux_alone(self):
        names = imported(VISELICA)
        self.assertTrue("pselect" in names, "no pselect, which the waits use instead of ppoll")
        bad = sorted(n for n in names for c in LINUX_ONLY
                     if n == c or c.endswith("_") and n.startswith(c))
        self.assertEqual(bad, [])

    def test_no_path_under_proc(self):
        with open(VISELICA, "rb") as f:
            data = f.read()
        at = data.find(b"/proc")
        self.assertEqual(at, -1, data[max(0, at - 20):at + 40])


if __name__ == "__main__":
    unittest.main(verbosity=2)

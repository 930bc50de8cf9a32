#!/usr/bin/env python3
"""The installed game is hardened as Debian builds its packages, by
hardening-check (devscripts): a position-independent executable, stack
protector, fortified functions, read-only relocations bound at once."""

import os
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/
BUILD = os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "default"))


def run(*cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, timeout=120, check=False, **kwargs)


def start_files_have_cet(folder):
    """Whether a program linked here can carry Intel CET's IBT and SHSTK: the
    linker keeps them only when every object has them, the C library's start
    files included (Debian 12's have not)."""
    source = os.path.join(folder, "main.c")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    program = os.path.join(folder, "main")
    r = run("cc", "-fcf-protection", source, "-o", program)
    if r.returncode != 0:
        return False
    notes = run("readelf", "-n", program).stdout.decode()
    return "x86 feature: IBT, SHSTK" in notes


class Hardened(unittest.TestCase):
    def test_hardening_check_passes_on_the_installed_game(self):
        with tempfile.TemporaryDirectory() as prefix:
            r = run("cmake", "--install", BUILD, "--prefix", prefix)
            self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
            # Control flow integrity only where the system's start files allow it.
            skip = [] if start_files_have_cet(prefix) else ["--nocfprotection"]
            r = run("hardening-check", *skip, os.path.join(prefix, "games", "viselica"))
            report = r.stdout.decode()
            self.assertEqual(r.returncode, 0, report)
            for feature in ("Position Independent Executable: yes", "Stack protected: yes",
                            "Fortify Source functions: yes", "Read-only relocations: yes",
                            "Immediate binding: yes"):
                self.assertIn(feature, report)


if __name__ == "__main__":
    unittest.main(verbosity=2)

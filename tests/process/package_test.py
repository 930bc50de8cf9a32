#!/usr/bin/env python3
"""The Debian package exactly as the README's commands build it, in a copy of
the sources: its fields, its files under /usr, and lintian's verdict."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DESKTOP, SOURCE, check_tree, read, run_alone  # noqa: E402

DEADLINE = 480  # seconds for the whole package build, a loaded machine included


def readme_commands():
    """The README's command line that builds the package, and the .deb it installs."""
    text = read(os.path.join(SOURCE, "README.md")).decode("utf-8")
    build = re.search(r"^ +(cmake --preset package .*)$", text, re.M)
    deb = re.search(r"^ +sudo dpkg -i (\S+\.deb)$", text, re.M)
    return build and build.group(1), deb and deb.group(1)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.command, deb = readme_commands()
        if cls.command is None or deb is None:
            return
        sources = os.path.join(cls.tmp.name, "viselica")
        # The sources without any build tree, so that the package is built afresh.
        shutil.copytree(SOURCE, sources, ignore=lambda folder, names: [
            n for n in names if folder == SOURCE and n in ("build", ".git")])
        env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="2")
        cls.build = run_alone(["sh", "-c", cls.command], cwd=sources, env=env, timeout=DEADLINE)
        cls.deb = os.path.join(sources, deb)
        cls.tree = os.path.join(cls.tmp.name, "unpacked")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.assertIsNotNone(self.command, "the README shows no package commands")
        self.assertEqual(self.build.returncode, 0,
                         (self.build.stdout + self.build.stderr).decode(errors="replace"))
        self.assertTrue(os.path.isfile(self.deb), f"{self.deb} was not built")

    def dpkg_deb(self, *args):
        r = subprocess.run(["dpkg-deb", *args], capture_output=True, timeout=60, check=False)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        return r.stdout.decode()

    def test_fields(self):
        fields = self.dpkg_deb("-f", self.deb, "Package", "Section", "Depends", "Maintainer")
        self.assertIn("Package: viselica\n", fields)
        self.assertIn("Section: games\n", fields)
        self.assertRegex(fields, r"Depends: .*\blibc6\b")
        self.assertRegex(fields, r"Maintainer: .+ <.+@.+>\n")

    def test_files_under_usr(self):
        if not os.path.isdir(self.tree):
            self.dpkg_deb("-x", self.deb, self.tree)
        check_tree(self, self.tree + "/usr", "/usr")
        docs = os.path.join(self.tree, "usr/share/doc/viselica")
        self.assertEqual(sorted(os.listdir(docs)), ["changelog.gz", "copyright"])
        self.assertEqual(sorted(os.listdir(self.tree)), ["usr"])
        r = subprocess.run(["desktop-file-validate", os.path.join(self.tree, "usr", DESKTOP)],
                           capture_output=True, timeout=60, check=False)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b""))

    def test_lintian_finds_nothing_but_overridden_tags(self):
        r = subprocess.run(["lintian", "--pedantic", "-I", "--fail-on", "error,warning,info,pedantic",
                            self.deb], capture_output=True, timeout=DEADLINE, check=False)
        out = r.stdout.decode(errors="replace")
        self.assertEqual([line for line in out.splitlines() if re.match(r"[EWIPX]: ", line)], [])
        self.assertEqual(r.returncode, 0, out + r.stderr.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

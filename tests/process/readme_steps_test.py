#!/usr/bin/env python3
"""The README's steps as a new user takes them, on a fresh clone of this
commit: the Windows and web commands, read from the README and run as
written, and tools/play.sh started from a folder of the player's own.

Each step builds from nothing (minutes), so this runs as a stage of
tools/test.sh rather than in a ctest preset."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from harness import SOURCE, folder, run, run_alone, t

STEP_DEADLINE = 1800  # seconds for one step's whole build on a loaded machine


def readme_item(readme, title):
    """The lines of the README's list item that starts `- **title**`."""
    lines = readme.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(f"- **{title}**"))
    item = [lines[start]]
    for line in lines[start + 1:]:
        if line and not line.startswith(" "):
            break  # the next item, or the text after the list
        item.append(line)
    return item


def commands(item):
    """The item's code block: its lines indented as code inside a list item."""
    found = [line.strip() for line in item if line.startswith("      ") and line.strip()]
    if not found:
        raise AssertionError("no command in:\n" + "\n".join(item))
    return found


class ReadmeSteps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.clone = tempfile.mkdtemp(prefix="viselica-clone-")
        commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], check=True,
                                capture_output=True, text=True).stdout.strip()
        for argv in (["git", "clone", "-q", "--no-checkout", SOURCE, cls.clone],
                     ["git", "-C", cls.clone, "checkout", "-q", "--detach", commit]):
            r = run_alone(argv, timeout=300)
            if r.returncode != 0:
                shutil.rmtree(cls.clone, True)
                raise RuntimeError(f"{' '.join(argv)}: {r.stderr.decode(errors='replace')}")
        with open(os.path.join(cls.clone, "README.md"), encoding="utf-8") as f:
            cls.readme = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.clone, True)

    def step(self, title):
        """Runs the commands of the README's item `title` in the clone, as a
        shell runs them; returns the item's text."""
        item = readme_item(self.readme, title)
        for command in commands(item):
            r = run(self, ["sh", "-c", command], timeout=STEP_DEADLINE, cwd=self.clone,
                    stdin=subprocess.DEVNULL, stderr=subprocess.STDOUT)
            self.assertEqual(r.returncode, 0, f"`{command}` failed as the README gives it:\n"
                             + r.stdout.decode(errors="replace")[-6000:])
        return "\n".join(item)

    def test_windows_step_makes_the_zip_it_names(self):
        item = self.step("Windows:")
        named = re.search(r"`(build/windows/[^`]+\.zip)`", item)
        self.assertTrue(named, "the item names no zip")
        with zipfile.ZipFile(os.path.join(self.clone, named.group(1))) as z:
            names = {os.path.basename(n) for n in z.namelist()}
        self.assertLessEqual({"viselica.exe", "word.txt", "README.txt", "LICENSE.txt"}, names)

    def test_web_step_makes_the_site_it_names(self):
        item = self.step("In a web browser:")
        named = re.search(r"`(build/web/site)/?`", item)
        self.assertTrue(named, "the item names no site folder")
        site = os.path.join(self.clone, named.group(1))
        for name in ("index.html", "viselica.js", "viselica.wasm", "xterm.js", "word.txt"):
            self.assertTrue(os.path.isfile(os.path.join(site, name)), name)

    def test_play_sh_plays_the_list_of_the_folder_it_is_started_in(self):
        play = os.path.join(self.clone, "tools", "play.sh")
        # A word no shipped list has: three keys win it only if it is the one played.
        own = folder(self, "абв\n".encode())
        r = run(self, ["sh", play], input=t("абв3"), timeout=STEP_DEADLINE, cwd=own)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace")[-6000:])
        self.assertIn(t("Угаданные символы: ***\n".replace("\n", "\r\n")), r.stdout)
        self.assertIn(t("Вы выиграли."), r.stdout)
        # Where the folder has none, the shipped list, which holds no digit:
        # ten digits lose the game, whatever its word.
        none = folder(self)
        r = run(self, ["sh", play], input=b"01234567893", timeout=STEP_DEADLINE, cwd=none)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace")[-6000:])
        self.assertIn(t("Вы проиграли."), r.stdout)
        self.assertFalse(os.listdir(none), "the game wrote into the player's folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""The software centres' entry as `cmake --install` lays it out: valid for
appstreamcli with nothing to say, tied to the desktop entry and the program
installed beside it, and telling the releases of the Debian changelog."""

import datetime
import email.utils
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BUILD, GAME, SOURCE, VISELICA, run_alone  # noqa: E402

METAINFO_DIR = "share/metainfo"
LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def changelog_entries(path):
    """[(version, date)] of a Debian changelog, newest first, as dpkg reads it."""
    r = subprocess.run(["dpkg-parsechangelog", "-l", path, "--all", "--format", "rfc822"],
                       capture_output=True, text=True, timeout=60, check=True)
    entries = []
    for paragraph in r.stdout.strip().split("\n\n"):
        fields = dict(line.split(": ", 1) for line in paragraph.split("\n") if ": " in line
                      and not line.startswith(" "))
        when = email.utils.parsedate_to_datetime(fields["Date"]).astimezone(datetime.timezone.utc)
        entries.append((fields["Version"], when.date().isoformat()))
    return entries


class Metainfo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.tmp.name, "prefix")
        cls.install = run_alone(["cmake", "--install", BUILD, "--prefix", cls.root], timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr.decode(errors="replace"))
        folder = os.path.join(self.root, METAINFO_DIR)
        names = os.listdir(folder)
        self.assertEqual(len(names), 1, names)
        self.path = os.path.join(folder, names[0])
        self.component = ET.parse(self.path).getroot()

    def test_valid_with_nothing_to_say(self):
        # appstreamcli passes a file with pedantic notes, infos or warnings
        # too, and says so: the one line of a clean pass is all there may be.
        for argv in (["validate", self.path], ["validate-tree", self.root]):
            with self.subTest(argv[0]):
                r = subprocess.run(["appstreamcli", *argv, "--pedantic", "--no-net", "--explain"],
                                   capture_output=True, text=True, timeout=60, check=False)
                self.assertEqual((r.returncode, r.stdout.strip()),
                                 (0, "✔ Validation was successful."), r.stderr)

    def test_named_as_its_id_and_tied_to_what_is_installed(self):
        cid = self.component.findtext("id")
        self.assertEqual(os.path.basename(self.path), cid + ".metainfo.xml")
        self.assertEqual(self.component.get("type"), "desktop-application")
        desktop = self.component.findtext("launchable[@type='desktop-id']")
        self.assertTrue(os.path.isfile(os.path.join(self.root, "share/applications", desktop)))
        self.assertEqual(self.component.findtext("provides/binary"), os.path.basename(GAME))
        with open(os.path.join(self.root, "share/applications", desktop), encoding="utf-8") as f:
            self.assertIn("\nCategories=Game;", f.read())
        for tag in ("name", "summary"):
            with self.subTest(tag):
                langs = {node.get(LANG) for node in self.component.findall(tag)}
                self.assertEqual(langs, {None, "ru"})
        paragraphs = {node.get(LANG) for node in self.component.findall("description/p")}
        self.assertEqual(paragraphs, {None, "ru"})

    def test_screenshot_is_the_game_s_board_now(self):
        url = self.component.findtext("screenshots/screenshot[@type='default']/image")
        self.assertRegex(url, r"^https://.+/raw/main/")
        path = os.path.join(SOURCE, url.split("/raw/main/", 1)[1])
        self.assertTrue(os.path.isfile(path), f"{url} names no file of the repository")
        # The picture is drawn with Debian's PIL, which the system's python3 has.
        python = "/usr/bin/python3"
        if subprocess.run([python, "-c", "import PIL"], capture_output=True, timeout=60,
                          check=False).returncode != 0:
            self.skipTest("python3-pil is not installed, so the screenshot cannot be drawn")
        r = run_alone([python, os.path.join(SOURCE, "tools", "pictures.py"), "--check-png", path,
                       VISELICA], timeout=60)
        self.assertEqual(r.returncode, 0, (r.stdout + r.stderr).decode(errors="replace"))

    def test_releases_are_the_changelog_s(self):
        if shutil.which("dpkg-parsechangelog") is None:
            self.skipTest("dpkg-parsechangelog (Debian package dpkg-dev) is not installed")
        releases = [(r.get("version"), r.get("date"))
                    for r in self.component.findall("releases/release")]
        self.assertEqual(releases, changelog_entries(os.path.join(BUILD, "packaging", "changelog")))
        for release in self.component.findall("releases/release"):
            with self.subTest(release.get("version")):
                self.assertTrue(release.findall("description/ul/li"), "a release says nothing")


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""Our own Russian texts (the help, the manual page, the desktop entry, the
software centres' entry, the Windows README) are typeset as a Russian author writes: «» quotes, not
straight ones; the — dash, not a hyphen between spaces; – in a range such
as F1–F12. The game's own screens are not among them: they stay as they are."""

import os
import re
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

# The shared helpers, in ../process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "process"))
from harness import SOURCE, VISELICA  # noqa: E402

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
CYRILLIC = re.compile(r"[А-Яа-яЁё]")
FAULTS = [
    (re.compile(r'"'), "a straight quote"),
    (re.compile(r"\s-\s|\s-$"), "a hyphen for a dash"),
    (re.compile(r"\b[A-Za-z]*\d+-[A-Za-z]*\d+\b"), "a hyphen in a range"),
]


def source(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8-sig") as f:
        return f.read()


def texts():
    """Each text's name and its Russian lines as a reader sees them."""
    r = subprocess.run([VISELICA, "--help"], capture_output=True, timeout=30,
                       env=dict(os.environ, LC_ALL="ru_RU.UTF-8"), check=True)
    yield "--help", r.stdout.decode("utf-8").splitlines()
    # The manual page's text lines; its requests quote their arguments.
    yield "man/ru", [line for line in source("man/ru/viselica.6.in").splitlines()
                     if not line.startswith(".")]
    yield "desktop entry", [line.split("=", 1)[1] for line in
                            source("share/applications/viselica.desktop.in").splitlines()
                            if re.match(r"\w+\[ru\]=", line)]
    metainfo = ET.fromstring(source("share/metainfo/org.example.viselica.metainfo.xml.in"))
    yield "metainfo", [line for node in metainfo.iter() if node.get(XML_LANG) == "ru"
                       for line in node.text.splitlines()]
    readme = source("packaging/README-windows.txt")
    yield "README.txt", readme[:readme.index("\nHangman (viselica)")].splitlines()


class RussianTexts(unittest.TestCase):
    def test_quotes_and_dashes_are_russian(self):
        for name, lines in texts():
            russian = [line for line in lines if CYRILLIC.search(line)]
            with self.subTest(text=name):
                self.assertTrue(russian, "no Russian line found")
                for line in russian:
                    for fault, what in FAULTS:
                        self.assertIsNone(fault.search(line), f"{what}: {line!r}")


if __name__ == "__main__":
    unittest.main(verbosity=2)

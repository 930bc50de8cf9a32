#!/usr/bin/env python3
"""The README.txt of the Windows folder is a guide for a Windows player: text
that Notepad opens as it is (UTF-8 with its mark, CR LF line ends), naming
every file of the folder, the double click, the two ways out (Ctrl-Break and
closing the window) and a list made in Notepad, in Russian and in English."""

import os
import re
import subprocess
import tempfile
import unittest

BUILD = os.path.abspath(os.environ.get("VISELICA_BUILD_DIR", "build/windows"))


def version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", f.read(), re.M).group(1)


class Readme(unittest.TestCase):
    def test_a_guide_for_a_windows_player(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True,
                           timeout=120, check=True)
            with open(os.path.join(prefix, "README.txt"), "rb") as f:
                data = f.read()
            files = sorted(os.listdir(prefix))
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no UTF-8 mark for Notepad")
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line end without CR")
        self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))
        text = data[3:].decode("utf-8")
        for name in files:
            self.assertIn(name, text)
        for words in [f"viselica-{version()}-win64", "Ctrl-Break", "дважды щёлкните",
                      "double-click", "Блокнот", "Notepad", "UTF-8",
                      # the way out on a keyboard without a Break key
                      "закройте окно консоли", "close the console window"]:
            self.assertIn(words, text)
        # Each title is underlined to its last character.
        lines = text.split("\r\n")
        titles = [(above, line) for above, line in zip(lines, lines[1:]) if set(line) == {"="}]
        self.assertEqual(len(titles), 2, "a Russian and an English title")
        for title, underline in titles:
            self.assertEqual(len(underline), len(title), title)
        self.assertNotIn("@", text, "a placeholder was left unfilled")
        self.assertNotIn("cmake", text.lower(), "a developer's word for a player")


if __name__ == "__main__":
    unittest.main(verbosity=2)

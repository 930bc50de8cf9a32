#!/usr/bin/env python3
"""The layers as the sources include them: the game sees the console and the
word choice, the word choice only the seam, CP866 and the code pages, the
console's core only the seam and the codecs, the seam only itself, the codecs
only themselves, and a platform folder nothing above the seam. The build's
targets hold the same arrows; this names the file and line of an include that
slips through a folder two layers share (cp866.h among the codecs, say)."""

import os
import re
import unittest

SOURCE = os.path.abspath(__file__).rsplit(f"{os.sep}tests{os.sep}", 1)[0]  # above tests/
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

SEAM = {"platform.h", "list_files.h", "clock.h"}
CORE = {"console.h", "language.h", "messages.h"}
PLATFORMS = ("console/posix", "console/windows", "console/web")


def headers(folder):
    """The names of the headers in `folder`, not below it."""
    return {name for name in os.listdir(os.path.join(SOURCE, folder)) if name.endswith(".h")}


def sources(folder):
    """The C++ files in `folder`, not below it, relative to the sources."""
    return sorted(os.path.join(folder, name) for name in os.listdir(os.path.join(SOURCE, folder))
                  if name.endswith((".h", ".cpp")))


def includes(path):
    """(line, header) for every quoted include of `path`."""
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        text = f.read()
    return [(text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)]


class Layers(unittest.TestCase):
    def check(self, folders, allowed):
        for folder in folders:
            for path in sources(folder):
                for line, header in includes(path):
                    with self.subTest(file=path, line=line):
                        self.assertIn(header, allowed, f"{path}:{line} includes {header}")

    def test_the_seam_and_the_core_are_where_the_layers_expect(self):
        self.assertEqual(headers("console/seam"), SEAM)
        self.assertEqual(headers("console"), CORE)

    def test_the_seam_includes_only_itself(self):
        self.check(["console/seam"], SEAM)

    def test_the_codecs_include_only_themselves(self):
        self.check(["console/codecs"], headers("console/codecs"))

    def test_the_core_sees_the_seam_and_the_codecs(self):
        self.check(["console"], SEAM | CORE | headers("console/codecs"))

    def test_a_platform_sees_nothing_above_the_seam(self):
        for folder in PLATFORMS:
            self.check([folder], SEAM | headers("console/codecs") | headers(folder))

    def test_the_word_choice_sees_the_seam_and_the_code_pages(self):
        self.check(["words"], SEAM | {"cp866.h", "codepages.h"} | headers("words"))

    def test_the_game_sees_the_console_and_the_word_choice(self):
        self.check(["game"], {"console.h"} | headers("words") | headers("game"))


if __name__ == "__main__":
    unittest.main()

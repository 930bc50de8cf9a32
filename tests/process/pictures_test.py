#!/usr/bin/env python3
"""The README's pictures of the game are what the game draws now."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import SOURCE, VISELICA  # noqa: E402
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import pictures  # noqa: E402


class Readme(unittest.TestCase):
    def test_pictures_match_the_game(self):
        with open(pictures.README, encoding="utf-8") as f:
            shown = pictures.blocks(f.read())
        drawn = pictures.capture(VISELICA)
        self.assertEqual(sorted(shown), sorted(drawn), "the README's picture blocks")
        for name, lines in drawn.items():
            with self.subTest(picture=name):
                self.assertEqual(shown[name], lines,
                                 "the README is behind the game: python3 tools/pictures.py --write")


if __name__ == "__main__":
    unittest.main(verbosity=2)

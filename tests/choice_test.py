#!/usr/bin/env python3
"""The word choice as the real executable plays it: lists saved in UTF-8, and
the mask of a game begun with no attempts."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from games_test import Run, board, crlf, end_screen, first_difference, t  # noqa: E402


class Choice(unittest.TestCase):
    def output(self, word_list, keys):
        run = Run(self, word_list)
        run.keys(keys)
        status, out, err = run.finish()
        self.assertEqual((status, err), (0, b""))
        return out

    def test_utf8_lists_play_as_their_cp866_letters(self):
        keys = t("акот3")
        want = self.output(t("кот\n"), keys)
        self.assertIn(t("Вы выиграли."), want)
        for name, data in [("UTF-8", "кот\n".encode()),
                           ("UTF-8, CR LF", "кот\r\n".encode()),
                           ("UTF-8 with a byte order mark", "\ufeffкот\n".encode())]:
            with self.subTest(name):
                got = self.output(data, keys)
                if got != want:
                    self.fail(first_difference(got, want))

    def test_a_game_of_no_attempts_resets_the_mask_over_its_own_line(self):
        run = Run(self, t("да\n"))
        # The line-feed key is a hit at position 2 of "да\n"; the mask reset
        # after the lost game leaves that cell, which "да" does not cover.
        misses = t("бвгежзийкл")
        run.keys(b"\n" + misses)
        run.drained()
        run.words(t("дом\n"))
        # '2' after a loss: a game of 0 attempts on "дом", whose reset covers
        # cell 2; the next game then starts with a clean mask.
        run.keys(b"2")
        run.drained()
        run.keys(b"1" + t("дом3"))
        status, got, _ = run.finish()
        want = (board("**", 10, b"\n")
                + b"".join(board("**", 10 - n, misses[n:n + 1]) for n in range(10))
                + end_screen(0) + end_screen(0)
                + board("***", 10, t("д")) + board("д**", 10, t("о")) + board("до*", 10, t("м"))
                + board("дом") + end_screen(10))
        if got != crlf(want):
            self.fail(first_difference(got, crlf(want)))
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

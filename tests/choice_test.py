#!/usr/bin/env python3
"""The word choice as the real executable plays it: the draw under a stopped
clock, lists saved in UTF-8, and the mask of a game begun with no attempts."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (VISELICA, Run, board, crlf, end_screen, first_difference, folder,  # noqa: E402
                     run, stopped_clock, t)

DEADLINE = 30  # seconds for any one run, sanitizers included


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


class RealDraw(unittest.TestCase):
    def test_stopped_clock_with_bit_15_set_draws_its_line(self):
        # Line k is k letters а: the mask shows which line was drawn.
        where = folder(self, b"".join(t("а") * k + b"\n" for k in range(1, 100)))
        # 1798765432 s is 0x6B36FB78: the seed is 0xFB78, whose first generator
        # value 17369 draws 17369 * 100 // 32768 = 53 of the count 100.
        env = stopped_clock(self, dict(os.environ, LC_ALL="C.UTF-8"), "2027-01-01 01:03:52")
        want = crlf(board(b"*" * 53, 10, t("а")) + board(t("а") * 53) + end_screen(10))
        for args in ([], ["x"]):  # an argument other than --help or --version changes nothing
            with self.subTest(args=args):
                r = run(self, [VISELICA, *args], cwd=where, env=env, input=t("а3"),
                        timeout=DEADLINE)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                if r.stdout != want:
                    self.fail(first_difference(r.stdout, want))


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""The word choice as the real executable plays it: the draw seeded from the
system's clock, stopped at a given second. The word choice's other games are
tables on the fake platform (games_table_test.cpp)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (VISELICA, board, crlf, end_screen, first_difference, folder, run,  # noqa: E402
                     stopped_clock, t)

DEADLINE = 30  # seconds for any one run, sanitizers included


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

#!/usr/bin/env python3
"""A SIGCONT close behind SIGTSTP, as scripts and supervisors send them a
millisecond apart: wherever it falls in the game's own stop, it continues
the game, as it cancels the kernel's own stop. Exact where the shell's
SIGTSTP waits held off until the game makes the stop (Linux); built from
POSIX calls alone the game raises the stop again, and a SIGCONT in the
microsecond before that raise is lost, so this test is not run there (see
docs/packagers.md). Every wait has a deadline."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, TTY_PROMPT, Game, Pty, end_of_run, state_of  # noqa: E402


def tstp_then_cont(pid, gap_us):
    """SIGTSTP, then SIGCONT `gap_us` microseconds later, timed by a busy wait."""
    os.kill(pid, signal.SIGTSTP)
    until = time.perf_counter_ns() + gap_us * 1000
    while time.perf_counter_ns() < until:
        pass
    os.kill(pid, signal.SIGCONT)


class CloseBehind(unittest.TestCase):
    # From inside the game's own stop (the handler, the scan of /proc, the
    # raise) to well after it.
    GAPS_US = [20, 50, 80, 120, 200, 350, 500, 800, 1200, 1600, 2200, 3000]
    ROUNDS = 3

    def check_never_left_stopped(self, mode):
        terminal = Pty(self)
        game = Game(self, terminal, mode=mode)
        game.until_waiting_raw()
        for gap in self.GAPS_US:
            for _ in range(self.ROUNDS):
                prompts = terminal.output().count(TTY_PROMPT)
                tstp_then_cont(game.pid, gap)
                # A SIGCONT redraws the board whether or not the stop was
                # made; a game left stopped never does. The first such gap
                # fails the test: a stopped game would hold every row after.
                try:
                    game.until_waiting_raw(prompts=prompts + 1)
                except AssertionError as e:
                    self.fail(f"SIGCONT {gap} µs after SIGTSTP: {e}")
        self.assertEqual(game.win_and_leave(), 0)
        end_of_run(self, terminal)

    def test_under_an_interactive_shell(self):
        """The game is a job of its own: its parent, the shell, is in
        another group, so the stop is made at once."""
        self.check_never_left_stopped("fg")

    def test_under_a_script(self):
        """The game is in its script's group: whether a stop may be made is
        known only from the list of processes."""
        self.check_never_left_stopped("script")


if __name__ == "__main__":
    unittest.main(verbosity=2)

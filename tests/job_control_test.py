#!/usr/bin/env python3
"""Job control around the way out: a game stopped while its shell holds the
terminal, and a stop while the terminal has stopped reading. Every run has a
pseudo-terminal as its controlling terminal, given back as found, and every
wait has a deadline."""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Game, Pty, end_of_run, state_of  # noqa: E402

def shown_to_the_end(test, terminal, name):
    """Everything the terminal got, to the end of what was written before: a
    mark of the test's own, `name`, written last, arrives after it. No line
    feed in it, which the terminal may turn into CR LF."""
    mark = f"[the test's mark {name}]".encode()
    os.write(terminal.follower, mark)
    shown = terminal.wait_output(lambda out, _: mark in out)
    test.assertIsNotNone(shown, "the test's mark never arrived")
    return shown[:shown.index(mark)], len(mark)


class StoppedWhileTheShellHoldsTheTerminal(unittest.TestCase):
    def test_an_end_after_fg_elsewhere_writes_nothing(self):
        """Stopped, its shell has the terminal back; SIGTERM and then SIGCONT
        (from outside, not fg): the game dies of SIGTERM without a byte on
        the shell's screen, and stays not stopped."""
        terminal = Pty(self)
        game = Game(self, terminal, mode="fg", env=dict(os.environ, TERM="xterm"))
        game.until_waiting_raw()
        game.signal(signal.SIGTSTP)
        game.until(lambda: state_of(game.pid) == "T", "SIGTSTP did not stop the game")
        shell = game.process.pid
        os.kill(shell, signal.SIGUSR1)  # the shell takes the terminal
        game.until(lambda: os.tcgetpgrp(terminal.master) == shell,
                   "the shell did not take the terminal")
        before, mark = shown_to_the_end(self, terminal, "before")
        game.signal(signal.SIGTERM)
        game.signal(signal.SIGCONT)
        self.assertEqual(game.wait(), -signal.SIGTERM)
        after, _ = shown_to_the_end(self, terminal, "after")
        self.assertEqual(after[len(before) + mark:], b"")
        end_of_run(self, terminal)


if __name__ == "__main__":
    unittest.main(verbosity=2)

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
from harness import Game, Pty, end_of_run, state_of, waiting_to_write  # noqa: E402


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


class StopOnAStalledTerminal(unittest.TestCase):
    def test_a_stop_keeps_what_the_terminal_has_not_read(self):
        """A terminal that stopped reading, the game waiting to write: a stop
        gives the shell's screen back only as far as there is room (a second
        at most), and drops nothing queued; what the terminal reads once it
        reads again is all that was queued before the stop."""
        terminal = Pty(self)
        terminal.stop = True  # nobody reads the terminal from here on
        terminal.reader.join(harness.DEADLINE)
        game = Game(self, terminal, mode="fg", env=dict(os.environ, TERM="xterm"))
        os.set_blocking(terminal.master, False)
        game.until(terminal.is_raw, "the game never made its keys raw")
        keys = (harness.WORD + "1").encode() * 1000  # as a UTF-8 terminal sends them
        for k in range(0, len(keys), 16):
            if waiting_to_write(game.pid):
                break
            try:
                os.write(terminal.master, keys[k:k + 16])
            except BlockingIOError:
                pass
            game.until(lambda: waiting_to_write(game.pid) or harness.unread(terminal.follower) == 0,
                       "the game did not take its keys")
        game.until(lambda: waiting_to_write(game.pid), "the terminal never filled up")
        # What the game has written so far, all of it to the terminal: more
        # than the terminal shows its reader before it is read.
        with open(f"/proc/{game.pid}/io") as f:
            written = int(dict(line.split(": ") for line in f.read().splitlines())["wchar"])
        self.assertGreater(written, harness.unread(terminal.master))
        game.signal(signal.SIGTSTP)
        game.until(lambda: state_of(game.pid) == "T", "SIGTSTP did not stop the game")
        shown = bytearray()
        while True:
            try:
                data = os.read(terminal.master, 65536)
            except (BlockingIOError, OSError):
                break
            if not data:
                break
            shown += data
        self.assertGreaterEqual(len(shown), written)
        self.assertEqual(terminal.settings(), terminal.before)


if __name__ == "__main__":
    unittest.main(verbosity=2)

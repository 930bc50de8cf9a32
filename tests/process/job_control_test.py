#!/usr/bin/env python3
"""Job control around the way out: a game stopped while its shell holds the
terminal, and a stop while the terminal has stopped reading. Every run has a
pseudo-terminal as its controlling terminal, given back as found, and every
wait has a deadline."""

import os
import shutil
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import DEADLINE, Game, Pty, end_of_run, state_of  # noqa: E402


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


class EndWhileStopping(unittest.TestCase):
    def test_sigterm_as_the_stop_begins_ends_the_game(self):
        """SIGTERM that comes after the game woke for a stop and before it
        holds signals off (strace holds that call, 0.3 s each): the game
        dies of SIGTERM and is never stopped."""
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("needs strace to hold a call of the game's")
        sigprocmask = {"x86_64": "14", "aarch64": "135"}.get(os.uname().machine)
        if sigprocmask is None:
            self.skipTest("needs the number of rt_sigprocmask here")
        terminal = Pty(self)
        game_env = dict(os.environ, LC_ALL="C.UTF-8",
                        ASAN_OPTIONS=harness.traced_asan_options())
        game = Game(self, terminal, mode="fg", env=game_env,
                    prefix=[strace, "-qq", "-o", "/dev/null", "-e", "trace=rt_sigprocmask",
                            "-e", "inject=rt_sigprocmask:delay_enter=300000"])
        pid = harness.poll(self, lambda: harness.traced_game(game.pid), "strace started no game")
        game.until(lambda: terminal.is_raw() and harness.reading_keys(pid),
                   "the game never waited for a key")

        def in_sigprocmask():
            try:
                with open(f"/proc/{pid}/syscall") as f:
                    return f.read().split()[:1] == [sigprocmask]
            except OSError:
                return False

        os.kill(pid, signal.SIGTSTP)
        game.until(in_sigprocmask, "the game did not begin its stop")
        os.kill(pid, signal.SIGTERM)
        # A game that stopped now would wait for a SIGCONT that never comes.
        self.assertEqual(game.wait(3 * DEADLINE), -signal.SIGTERM)


class StopOnAStalledTerminal(unittest.TestCase):
    def test_a_stop_keeps_what_the_terminal_has_not_read(self):
        """A terminal that stopped reading, the game waiting to write: a stop
        gives the shell's screen back only as far as there is room (a second
        at most), and drops nothing queued; what the terminal reads once it
        reads again is all that was queued before the stop."""
        terminal, game = harness.stalled_game(self, mode="fg")
        # What the game has written so far, nearly all of it to the terminal
        # (wchar counts every write, a sanitizer runtime's few bytes too):
        # more than the terminal shows its reader before it is read.
        with open(f"/proc/{game.pid}/io") as f:
            written = int(dict(line.split(": ") for line in f.read().splitlines())["wchar"])
        self.assertGreater(written, harness.unread(terminal.master))
        game.signal(signal.SIGTSTP)
        game.until(lambda: state_of(game.pid) == "T", "SIGTSTP did not stop the game")
        shown = terminal.read_queued()
        # Dropping the queue loses kilobytes.
        self.assertGreaterEqual(len(shown), written - 512)
        self.assertEqual(terminal.settings(), terminal.before)


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""Hostile word lists and keys on a real terminal, then hostile surroundings.
The lists played to the end with every kind of key stream are a table on
the fake platform (hostile_table_test.cpp); here the real executable takes
junk keys through its terminal's decoder, and whatever way it ends, the
terminal comes back as it found it.

Hostile surroundings: output that fails or stalls, signals of every kind
at awkward moments, job control, background runs and odd locales. Each run has
a pseudo-terminal as its controlling terminal, whose settings must be the same
after the run as before it, and every wait on the game has a deadline."""

import fcntl
import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (DEADLINE, VISELICA, WORD, Game, Pty, crlf, end_of_run, folder,  # noqa: E402
                     locale_env, reap, sanitized, start, state_of, t, unread)

TIMEOUT = 120  # seconds for any one run, sanitizers included

BOARD = crlf(t(harness.BOARD_TOP))
PROMPT = crlf(t("\n" + harness.PROMPT))
NO_WORD = "viselica: word.txt holds no word\n"


def junk(seed, size):
    return random.Random(seed).randbytes(size)


WORD_LISTS = {
    "only carriage returns": b"\r" * 5000,
    "0x1A in the middle of a line": t("кот") + b"\x1a" + t("собака\n") * 100 + junk(2, 1000),
}
RANDOM_KEYS = junk(3, 3000)


class Hostile(unittest.TestCase):
    def run_game(self, word_list, keys=b"", stdin=None, on_start=None):
        """Runs the game on `word_list` in a folder of its own; returns
        (status, stdout, stderr)."""
        where = folder(self, word_list, prefix="viselica-hostile-")
        out_path, err_path = (os.path.join(where, n) for n in ("out", "err"))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            game = start(self, [VISELICA], cwd=where, stdout=out, stderr=err,
                         stdin=subprocess.PIPE if stdin is None else stdin,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
            try:
                if on_start is not None:
                    on_start(game)
                else:
                    game.communicate(keys, timeout=TIMEOUT)
                status = game.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                reap(game)
                self.fail(f"the game did not end within {TIMEOUT} s")
        with open(out_path, "rb") as out, open(err_path, "rb") as err:
            return status, out.read(), err.read()

    def test_terminal_is_given_back(self):
        """On a pty the keys go through the decoder and the terminal is made raw;
        however the game ends, the settings it found come back."""
        cases = {
            # The one word is "кот"; after the junk keys, twelve misses end any
            # game and then the end screen with status 0.
            "0x1A in the middle of a line": (RANDOM_KEYS, "ъ" * 12, 0),
            "only carriage returns": (b"", "", 1),
        }
        for list_name, (keys, closing, want) in cases.items():
            with self.subTest(words=list_name):
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)
                before = termios.tcgetattr(slave)

                def play(game):
                    if not self.wait_raw(slave, game):
                        return
                    for k in range(0, len(keys), 256):
                        os.write(master, keys[k:k + 256])
                        time.sleep(0.01)
                    time.sleep(0.2)  # past the Esc wait: a cut sequence is settled
                    os.write(master, closing.encode())

                status, _, err = self.run_game(WORD_LISTS[list_name], stdin=slave, on_start=play)
                self.assertEqual(status, want, err)
                self.assertEqual(err.decode(), NO_WORD if want == 1 else "")
                self.assertEqual(termios.tcgetattr(slave), before)

    def wait_raw(self, tty, game):
        """Waits until the game has made `tty` raw; False if it ended first."""
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if not termios.tcgetattr(tty)[3] & termios.ICANON:
                return True
            if game.poll() is not None:
                return False
            time.sleep(0.005)
        self.fail("the terminal never went raw")


# ---- hostile surroundings ---------------------------------------------------

# Sends the pid argv[1] the signals named in argv[3:], in turn, argv[2] rounds
# (0: for as long as it is there), at full speed; says "on" after the first.
FLOOD = r"""
import os, signal, sys
pid, rounds = int(sys.argv[1]), int(sys.argv[2])
signals = [getattr(signal, name) for name in sys.argv[3:]]
try:
    for sig in signals:
        os.kill(pid, sig)
    os.write(1, b"on\n")
    done = 1
    while rounds == 0 or done < rounds:
        for sig in signals:
            os.kill(pid, sig)
        done += 1
except ProcessLookupError:
    pass
"""


def flood(test, pid, rounds, *names):
    """Starts FLOOD at `pid` from a process of its own, on the other core; returns
    it once it has begun."""
    process = start(test, [sys.executable, "-c", FLOOD, str(pid), str(rounds), *names],
                    stdout=subprocess.PIPE)
    if not select.select([process.stdout], [], [], DEADLINE)[0]:
        test.fail("the flood never began")
    return process


class Surroundings(unittest.TestCase):
    def test_output_that_fails(self):
        """A write that fails for good: the game plays on to its end, then says
        so in one line and ends with status 1 instead of 0."""
        closed_r, closed_w = os.pipe()
        os.close(closed_r)
        self.addCleanup(os.close, closed_w)
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        cases = {
            "/dev/full": dict(stdout=full, reason="no space left on the device"),
            "closed stdout": dict(ignore="close-stdout", reason="standard output is closed"),
            "a pipe without a reader": dict(stdout=closed_w, reason="the pipe's reader has gone"),
        }
        for name, case in cases.items():
            with self.subTest(name):
                terminal = Pty(self)
                reason = case.pop("reason")
                game = Game(self, terminal, **case)
                game.until(terminal.is_raw, "the game never made its keys raw")
                self.assertEqual(game.win_and_leave(), 1)
                err = game.errors().decode()
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("viselica: ") and reason in err, err)
                end_of_run(self, terminal)

    def test_an_ending_signal_after_output_failed_says_nothing(self):
        """The failed output is told only at an end of the game's own: one by a
        signal leaves standard error empty, as a signal's end always does."""
        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        terminal = Pty(self)
        game = Game(self, terminal, stdout=full)
        game.until(lambda: terminal.is_raw() and harness.reading_keys(game.pid),
                   "the game never waited for a key")
        game.signal(signal.SIGTERM)
        self.assertEqual(game.wait(), -signal.SIGTERM)
        self.assertEqual(game.errors(), b"")
        end_of_run(self, terminal)

    def test_non_blocking_stdout_and_a_slow_reader(self):
        """Output on a pipe set non-blocking by someone else, read late and slowly:
        every byte arrives, in order, as a file would get them."""
        keys = (WORD + "1").encode("cp866") * 500 + (WORD + "3").encode("cp866")
        terminal = Pty(self)
        with tempfile.TemporaryFile() as file:
            game = Game(self, terminal, stdin=subprocess.PIPE, stdout=file)
            game.process.communicate(keys, timeout=DEADLINE)
            self.assertEqual(game.wait(), 0)
            file.seek(0)
            expected = file.read()
        self.assertGreater(len(expected), 4 * 65536)

        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        fcntl.fcntl(writer, fcntl.F_SETFL, fcntl.fcntl(writer, fcntl.F_GETFL) | os.O_NONBLOCK)
        game = Game(self, terminal, stdin=subprocess.PIPE, stdout=writer)
        os.close(writer)
        game.process.stdin.write(keys)
        game.process.stdin.close()
        time.sleep(0.5)  # the pipe fills up, and the game waits
        got = bytearray()
        end = time.monotonic() + 6 * DEADLINE
        while True:
            self.assertLess(time.monotonic(), end, f"only {len(got)} bytes in time")
            if not select.select([reader], [], [], 1)[0]:
                continue
            data = os.read(reader, 4096)
            if not data:
                break
            got += data
            if len(got) % 16 == 0:
                time.sleep(0.001)
        self.assertEqual(game.wait(), 0, game.errors())
        self.assertEqual(len(got), len(expected))
        self.assertEqual(bytes(got), expected)
        self.assertEqual(game.errors(), b"")
        end_of_run(self, terminal)

    def test_each_ending_signal_at_the_key_wait(self):
        """The terminal comes back, and the game dies of the very signal; a
        hangup ends it with status 1."""
        for name, sig in harness.ending_signals().items():
            with self.subTest(name):
                terminal = Pty(self)
                game = Game(self, terminal)
                game.until_waiting_raw()
                game.signal(sig)
                self.assertEqual(game.wait(), 1 if sig == signal.SIGHUP else -sig)
                end_of_run(self, terminal)

    def test_an_ending_signal_writes_out_the_board_held_for_a_file(self):
        """Output to a file goes in blocks; a signal that ends the game in order
        still gets the board drawn before the key wait into the file."""
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name):
                terminal = Pty(self)
                out_path = os.path.join(folder(self, prefix="viselica-out-"), "out")
                with open(out_path, "wb") as out:
                    game = Game(self, terminal, stdin=subprocess.PIPE, stdout=out)
                # The clear goes to the terminal; the board is built after it,
                # and then the game sleeps only in its key wait.
                game.until(lambda: terminal.output() and state_of(game.pid) == "S",
                           "the game never cleared its terminal and waited")
                game.signal(sig)
                self.assertEqual(game.wait(), 1 if sig == signal.SIGHUP else -sig)
                with open(out_path, "rb") as out:
                    written = out.read()
                self.assertTrue(written.startswith(BOARD), written[:60])
                self.assertTrue(written.endswith(PROMPT), written[-60:])
                end_of_run(self, terminal)

    def test_hangup_while_output_waits(self):
        """A hangup that comes while the game waits for its terminal to take a
        board, with keys piped and none on the way: it still ends the game,
        with status 1, once the wait gives up."""
        terminal = Pty(self)
        terminal.stop = True  # nobody reads the terminal from here on: it fills up
        terminal.reader.join(DEADLINE)
        game = Game(self, terminal, stdin=subprocess.PIPE, env=dict(os.environ, TERM="xterm"))
        keys = (WORD + "1").encode("cp866") * 1000
        if harness.PPOLL is None:
            self.skipTest("needs the numbers of ppoll and pselect6 on this machine")

        for key in keys:
            game.process.stdin.write(bytes([key]))
            game.process.stdin.flush()
            game.until(lambda: state_of(game.pid) == "S" and not unread(game.process.stdin),
                       f"the game did not take its key: {game.errors()!r}")
            time.sleep(0.002)
            if waiting_to_write(game.pid):
                break
        else:
            self.fail("the terminal never filled up")
        game.signal(signal.SIGHUP)
        self.assertEqual(game.wait(), 1)

    def test_a_signal_ends_the_word_choice_within_a_block(self):
        """A list far too long to read in the time: the counting pass stops at
        a hangup or a terminating signal."""
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGUSR1):
            with self.subTest(signal.Signals(sig).name):
                terminal = Pty(self)
                # Sparse: a terabyte of NUL bytes on no disk.
                game = Game(self, terminal, words=lambda f: f.truncate(1 << 40))
                game.until(terminal.is_raw, "the game never made its keys raw")
                time.sleep(0.2)
                self.assertIn(state_of(game.pid), ("R", "D"), "the game is not reading its list")
                game.signal(sig)
                started = time.monotonic()
                self.assertEqual(game.wait(), 1 if sig == signal.SIGHUP else -sig)
                # Long before the terabyte could have been read, however busy the machine.
                self.assertLess(time.monotonic() - started, 5)
                end_of_run(self, terminal)

    def test_sigcont_flooding_around_sigterm(self):
        """No SIGCONT that lands while the game ends can switch raw mode back on,
        nor hold up its way out: a flood from several senders at once comes
        about as fast as the game's handler can take it."""
        for run, senders in enumerate([1] * 40 + [8] * 10):
            with self.subTest(run=run, senders=senders):
                terminal = Pty(self)
                game = Game(self, terminal)
                game.until(terminal.is_raw, "the game never made its keys raw")
                floods = [flood(self, game.pid, 0, "SIGCONT") for _ in range(senders)]
                time.sleep(0.005)
                game.signal(signal.SIGTERM)
                self.assertEqual(game.wait(), -signal.SIGTERM)
                for flooding in floods:
                    flooding.wait(DEADLINE)
                end_of_run(self, terminal)

    def test_a_flood_that_ends_leaves_the_key_wait_waiting(self):
        """Resizes or SIGCONTs by the thousand before any end: each wake
        reads the wake pipe once, so that once the flood is over the game
        waits in its poll again and takes the next key."""
        for storm in ("SIGWINCH", "SIGCONT"):
            with self.subTest(storm=storm):
                terminal = Pty(self)
                game = Game(self, terminal)
                game.until_waiting_raw()
                flood(self, game.pid, 5000, storm).wait(DEADLINE)
                game.until(lambda: harness.reading_keys(game.pid), "the key wait never waited again")
                self.assertEqual(game.win_and_leave(), 0)
                end_of_run(self, terminal)

    def test_tstp_cont_bursts(self):
        """Whatever burst of stops and continues: a stopped game leaves the
        shell's settings, a running one has its raw mode."""
        rng = random.Random(12)
        terminal = Pty(self)
        game = Game(self, terminal, mode="fg")
        game.until_waiting_raw()
        for burst in range(12):
            flood(self, game.pid, rng.randint(1, 300), "SIGTSTP", "SIGCONT").wait(DEADLINE)
            if burst % 3 == 0:
                game.signal(signal.SIGTSTP)
            time.sleep(0.3)  # settled, as a rule: no signal is on its way any more

            # A busy machine may still be between the two; the game must reach
            # one of the two states, and stay in it.
            def settled():
                state, settings = state_of(game.pid), terminal.settings()
                if state == "T" and settings == terminal.before:
                    return "stopped"
                if state == "S" and terminal.is_raw():
                    return "waiting"
                return None
            if game.until(settled, f"neither stopped cooked nor waiting raw after burst {burst}") == "stopped":
                game.signal(signal.SIGCONT)
                game.until(terminal.is_raw, "raw mode did not come back after SIGCONT")
        self.assertEqual(game.win_and_leave(), 0)
        end_of_run(self, terminal)

    def test_tstp_in_an_orphaned_process_group(self):
        """The kernel drops the stop; the game plays on with its keys raw."""
        terminal = Pty(self)
        game = Game(self, terminal)
        game.until_waiting_raw()
        game.signal(signal.SIGTSTP)
        time.sleep(0.3)
        self.assertNotEqual(state_of(game.pid), "T")
        self.assertTrue(terminal.is_raw(), "the keys are cooked while the game plays")
        terminal.type("ф")  # a miss, taken at once with no Enter
        game.until(lambda: "попыток: 9".encode() in terminal.output(), "the key was not taken")
        self.assertEqual(game.win_and_leave(), 0)
        end_of_run(self, terminal)

    def test_signals_ignored_at_start_stay_ignored(self):
        """As under `trap '' INT` and nohup."""
        for sig in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal.Signals(sig).name):
                terminal = Pty(self)
                game = Game(self, terminal, ignore=signal.Signals(sig).name)
                game.until_waiting_raw()
                game.signal(sig)
                time.sleep(0.3)
                self.assertIsNone(game.process.poll(), "the game ended")
                self.assertEqual(game.win_and_leave(), 0)
                end_of_run(self, terminal)

    def test_a_stop_held_off_at_start_never_comes(self):
        """SIGTSTP ignored or held off by the game's parent: a job of a shell,
        where a stop would be made, plays on after one."""
        for how in ("SIGTSTP", "block-SIGTSTP"):
            with self.subTest(how):
                terminal = Pty(self)
                game = Game(self, terminal, mode="fg", ignore=how)
                game.until_waiting_raw()
                game.signal(signal.SIGTSTP)
                time.sleep(0.3)
                self.assertNotEqual(state_of(game.pid), "T")
                self.assertEqual(game.win_and_leave(), 0)
                end_of_run(self, terminal)

    def test_background_run_under_tostop(self):
        """Keys piped and output redirected, in the background of a terminal set
        to stop its background writers: the game never touches the terminal."""
        terminal = Pty(self)
        terminal.set_flag(termios.TOSTOP)
        with tempfile.TemporaryFile() as out:
            game = Game(self, terminal, mode="bg", stdin=subprocess.PIPE, stdout=out)
            game.process.stdin.write((WORD + "1" + WORD).encode("cp866") + b"3")
            game.process.stdin.close()
            self.assertEqual(game.wait(), 0, game.errors())
            out.seek(0)
            written = out.read()
        self.assertEqual(written.count(BOARD), 8)
        self.assertEqual(terminal.output(), b"")
        end_of_run(self, terminal)

    def test_locales(self):
        """Keys typed in a KOI8-R terminal and in one whose codeset is stateful
        (TCVN5712-1, where a letter may wait for a combining mark): each key is
        one guess at once."""
        cases = {  # locale, its source and charmap, a missing key, keys that end the game
            "KOI8-R": ("ru_RU.KOI8-R", "ru_RU", "KOI8-R", "ф".encode("koi8-r"),
                       WORD.encode("koi8-r") + b"3"),
            # No Cyrillic: nine more misses lose the game, and 3 leaves.
            "TCVN5712-1": ("vi_VN.TCVN", "vi_VN", "TCVN5712-1", b"a", b"a" * 9 + b"3"),
        }
        for name, (locale, source, charmap, miss, ending) in cases.items():
            with self.subTest(name):
                env = locale_env(self, locale, source, charmap)
                terminal = Pty(self)
                game = Game(self, terminal, env=env)
                game.until(lambda: terminal.is_raw() and b": 10\r\n" in terminal.output(),
                           "no first board")
                terminal.type(miss)
                game.until(lambda: b": 9\r\n" in terminal.output(), "the key was not taken alone")
                terminal.type(ending)
                self.assertEqual(game.wait(), 0)
                end_of_run(self, terminal)


PPOLL, PSELECT = harness.PPOLL, harness.PSELECT
waiting_to_write = harness.waiting_to_write


def full_pipe(test):
    """The write end of a pipe of one page that nobody reads, already full;
    blocking, as a shell would pass it."""
    reader, writer = os.pipe()
    test.addCleanup(os.close, reader)
    test.addCleanup(os.close, writer)
    fcntl.fcntl(writer, 1031, 4096)  # F_SETPIPE_SZ
    # Filled through a description of its own, so that the game's stays blocking.
    filler = os.open(f"/proc/self/fd/{writer}", os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(filler, b"x" * 512)
    except BlockingIOError:
        pass
    finally:
        os.close(filler)
    return writer


@unittest.skipIf(PPOLL is None, "needs the numbers of ppoll and pselect6 on this machine")
class EndingWhileStalled(unittest.TestCase):
    """Whatever stalls, an end that has come ends the game: its waits for
    room take a second from the end, all told."""

    def stalled_game(self, stdin=subprocess.PIPE, **game):
        """A game whose standard output is a full pipe, once it waits to write
        there; keys piped unless `stdin` is the terminal."""
        terminal = Pty(self)
        game = Game(self, terminal, stdin=stdin, stdout=full_pipe(self), **game)
        games = (WORD + "1") * 50
        if stdin == "tty":
            game.until(terminal.is_raw, "the game never made its keys raw")
            terminal.type(games.encode())  # as a UTF-8 terminal sends them
        else:
            harness.send(game.process.stdin, t(games))
        game.until(lambda: waiting_to_write(game.pid), "the game never waited to write")
        return terminal, game

    def test_hangup_with_standard_error_stalled_too(self):
        """The line that tells of the lost output waits no longer than the output did:
        both share the second from the hangup (a second of its own would take two)."""
        terminal, game = self.stalled_game(stderr=full_pipe(self))
        started = time.monotonic()
        game.signal(signal.SIGHUP)
        self.assertEqual(game.wait(), 1)
        # The waits sleep; a busy machine adds little to them.
        self.assertLess(time.monotonic() - started, 1.8)
        end_of_run(self, terminal)

    def test_a_full_wake_pipe_holds_no_handler(self):
        """The output wait does not read the handlers' wake pipe: a flood of
        resizes fills it. The handlers' writes then fail instead of waiting,
        and SIGTERM still ends the game."""
        terminal, game = self.stalled_game()
        flooding = flood(self, game.pid, 0, "SIGWINCH")

        def wake_pipe_fill():
            # The fullest pipe the game holds: standard output's takes 4 KiB.
            fill = 0
            for fd in os.listdir(f"/proc/{game.pid}/fd"):
                try:
                    if not os.readlink(f"/proc/{game.pid}/fd/{fd}").startswith("pipe:"):
                        continue
                    end = os.open(f"/proc/{game.pid}/fd/{fd}", os.O_RDONLY | os.O_NONBLOCK)
                except OSError:
                    continue
                try:
                    fill = max(fill, harness.unread(end))
                finally:
                    os.close(end)
            return fill

        harness.poll(self, lambda: wake_pipe_fill() >= 65536, "the wake pipe never filled",
                     deadline=6 * DEADLINE)
        game.signal(signal.SIGTERM)
        self.assertEqual(game.wait(), -signal.SIGTERM)
        flooding.wait(DEADLINE)
        end_of_run(self, terminal)

    def test_an_ending_signal_after_a_hangup_is_the_one_died_of(self):
        """A hangup ends with status 1, but a signal that comes while its
        output still waits ends the game by that signal."""
        terminal, game = self.stalled_game()
        game.signal(signal.SIGHUP)
        game.signal(signal.SIGTERM)
        self.assertEqual(game.wait(), -signal.SIGTERM)
        end_of_run(self, terminal)

    def test_a_storm_of_signals_does_not_restart_the_second(self):
        for storm in (["SIGWINCH"], ["SIGCONT"], ["SIGWINCH", "SIGCONT", "SIGUSR1"]):
            with self.subTest(storm=storm):
                terminal, game = self.stalled_game()
                game.signal(signal.SIGTERM)
                flooding = flood(self, game.pid, 0, *storm)
                self.assertEqual(game.wait(), -signal.SIGTERM)
                flooding.wait(DEADLINE)
                end_of_run(self, terminal)

    def test_no_stop_once_an_ending_signal_has_come(self):
        """In the foreground of a job-control session, so that a stop would be
        made, by the game (keys raw) or by the kernel (keys piped); after
        SIGTERM none is."""
        for keys in ("tty", subprocess.PIPE):
            with self.subTest(keys="raw" if keys == "tty" else "piped"):
                terminal, game = self.stalled_game(stdin=keys, mode="fg")
                game.signal(signal.SIGTERM)
                game.signal(signal.SIGTSTP)
                self.assertEqual(game.wait(), -signal.SIGTERM)
                end_of_run(self, terminal)

    @harness.needs("tput")
    def test_a_stalled_terminal_gets_its_own_screen_back(self):
        """What the terminal has not taken is dropped at the end, to make room
        for leaving the alternate screen: once it reads again, that is the
        last thing it gets."""
        leave = subprocess.run(["tput", "-T", "xterm", "rmcup"], capture_output=True,
                               timeout=DEADLINE).stdout
        self.assertTrue(leave)
        terminal, game = harness.stalled_game(self)
        game.signal(signal.SIGTERM)
        self.assertEqual(game.wait(), -signal.SIGTERM)
        shown = terminal.read_queued()
        self.assertTrue(shown.endswith(leave), bytes(shown[-80:]))
        end_of_run(self, terminal)


if __name__ == "__main__":
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""The game on real terminals. tmux is a UTF-8 terminal whose screen the tests
read and whose keys they type, with a shell in it where one matters; bare ptys
show the bytes a terminal receives, and stand for a KOI8-R terminal and for a
terminal that goes away; pipes for output that no terminal shows.

Run with --pane FOLDER, this file is the job-control shell inside a tmux pane
(see run_in_pane)."""

import argparse
import fcntl
import json
import os
import re
import resource
import select
import shlex
import signal
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (DEADLINE, GALLOWS, LAST_MENU_LINE, PROMPT, TITLE, VISELICA, WORD,  # noqa: E402
                     PtyGame, Shell, board_lines, kill_group, locale_env, lone_copy, needs, poll,
                     start, state_of, t, utf8)

def make_folder(test, words=WORD):
    return harness.word_folder(test, words, prefix="viselica-terminal-")


def write_atomically(path, text):
    with open(path + ".part", "w") as f:
        f.write(text)
    os.rename(path + ".part", path)


# ---- inside the pane --------------------------------------------------------

def run_in_pane(folder, stdout_file, marker, stty_args):
    """Runs the game as a foreground job of its own, as a job-control shell
    would (so that SIGTSTP can stop it), and records in `folder` the game's pid,
    then the terminal settings before and after and how the game ended."""
    def stty(*args):
        return subprocess.run(["stty", *args], stdin=0, capture_output=True, text=True,
                              check=True).stdout.strip()

    if stty_args:
        stty(*stty_args)
    before = stty("-g")
    write_atomically(os.path.join(folder, "before"), before)
    if marker:
        # The game starts once the test has seen the marker, so that a screen
        # found empty afterwards was cleared by the game.
        os.write(1, marker.encode() + b"\r\n")
        end = time.monotonic() + DEADLINE
        while not os.path.exists(os.path.join(folder, "go")) and time.monotonic() < end:
            time.sleep(0.01)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # to take the terminal back afterwards
    pid = os.fork()
    if pid == 0:
        try:
            os.setpgid(0, 0)
            os.tcsetpgrp(0, os.getpid())
            for sig in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):
                signal.signal(sig, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT leaves no core file
            if stdout_file:
                fd = os.open(stdout_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(fd, 1)
                os.close(fd)
            os.execv(VISELICA, [VISELICA])
        finally:
            os._exit(127)
    write_atomically(os.path.join(folder, "pid"), str(pid))
    _, status = os.waitpid(pid, 0)
    os.tcsetpgrp(0, os.getpgrp())
    result = {"status": os.waitstatus_to_exitcode(status), "after": stty("-g")}
    write_atomically(os.path.join(folder, "result"), json.dumps(result))
    while True:  # the pane, with the game's last screen, stays until the test ends
        signal.pause()


# ---- the test side ----------------------------------------------------------

class Pane(harness.Tmux):
    """The game in an 80x25 tmux pane in a UTF-8 locale, in a folder of its own;
    `stty` is what the terminal is set to before the game starts."""

    def __init__(self, test, words=WORD, stdout_file=None, marker=None, program=VISELICA,
                 stty=None):
        self.dir = make_folder(test, words)
        command = [sys.executable, os.path.abspath(__file__), "--pane", self.dir]
        if stdout_file:
            command += ["--stdout", os.path.join(self.dir, stdout_file)]
        if marker:
            command += ["--marker", marker]
        if stty:
            command += ["--stty", shlex.join(stty)]
        super().__init__(test, self.dir, command, env={"VISELICA": program})
        if marker:
            self.wait_screen([marker], "the marker was never shown")
            write_atomically(os.path.join(self.dir, "go"), "")
        self.pid = int(poll(test, lambda: self.read("pid"), "the game was never started"))
        test.addCleanup(kill_group, self.pid)  # the game leads a group of its own
        self.before = self.read("before")  # the shell's settings, written before the pid

    def read(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def state(self):
        """The game's process state letter (S sleeping, T stopped)."""
        return state_of(self.pid)

    def result(self):
        """How the game ended: status (negative: the signal) and stty -g after it."""
        return json.loads(poll(self.test, lambda: self.read("result"), "the game did not end"))

    def assert_ended(self, status):
        """Waits for the game's end; checks its status and the terminal given back."""
        result = self.result()
        self.test.assertEqual(result["status"], status)
        self.test.assertEqual(result["after"], self.before)


@needs("tmux", "stty")
class Screen(unittest.TestCase):
    def test_first_board(self):
        pane = Pane(self)
        pane.wait_board("***", 10)

    def test_cyrillic_key_reveals_its_letter(self):
        pane = Pane(self)
        pane.wait_board("***", 10)
        pane.type("о")
        pane.wait_board("*о*", 10)

    def test_keys_and_the_guesses_they_make(self):
        # The letter typed last costs nothing, so the attempts left show that
        # the keys before it made exactly the guesses expected, no more.
        cases = [
            ("an arrow key is two key bytes", ["Up"], 8),
            ("a bare Esc is one key", ["Escape"], 9),
            # A miss: CR, not the LF that would hit the line's own line feed.
            ("Enter is a key of its own", ["Enter"], 9),
            ("Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-V are keys",
             ["-H", "03", "1a", "13", "11", "16"], 5),
        ]
        for name, keys, attempts in cases:
            with self.subTest(name):
                pane = Pane(self)
                pane.wait_board("***", 10)
                pane.keys(*keys)
                poll(self, lambda: f"Осталось попыток: {attempts}" in pane.screen(),
                     lambda: f"attempts never became {attempts}:\n" + "\n".join(pane.screen()))
                pane.type("о")
                pane.wait_board("*о*", attempts)
                self.assertNotEqual(pane.state(), "T")

    def test_keys_typed_ahead_keep_their_order(self):
        pane = Pane(self)
        pane.wait_board("***", 10)
        pane.type("кофт")  # a miss before the last letter: 9 left
        end = ["2 - Продолжение игры (9 попыток)", LAST_MENU_LINE]
        poll(self, lambda: pane.screen()[-2:] == end,
             lambda: "no end screen after a won game with 9 left:\n" + "\n".join(pane.screen()))

    def test_stdout_to_a_file_still_clears_the_terminal(self):
        pane = Pane(self, stdout_file="out", marker="before the game")
        # The game's first clear wipes the marker; its text goes to the file only.
        poll(self, lambda: pane.screen() == [],
             lambda: "the screen was not cleared, or shows text:\n" + "\n".join(pane.screen()))
        pane.type(WORD + "3")
        pane.assert_ended(0)
        with open(os.path.join(pane.dir, "out"), "rb") as f:
            out = f.read()
        self.assertNotIn(b"\x1b", out)
        self.assertTrue(out.startswith(t(TITLE)), out[:40])
        self.assertIn(t("Вы выиграли.\r\n"), out)
        self.assertTrue(out.endswith(t(LAST_MENU_LINE)), out[-40:])
        self.assertEqual(out.count(b"\n"), out.count(b"\r\n"))


@needs("tmux", "stty")
class Restore(unittest.TestCase):
    """stty -g is the same before and after, whichever way the game ends."""

    def test_end_screen_keys(self):
        for key in ("3", "4", "\r"):
            with self.subTest(key=key):
                pane = Pane(self)
                pane.wait_board("***", 10)
                pane.type(WORD)
                poll(self, lambda: pane.screen()[-1:] == [LAST_MENU_LINE],
                     lambda: "no end screen:\n" + "\n".join(pane.screen()))
                self.assertNotEqual(pane.stty(), pane.before)  # raw: a restore has work to do
                pane.keys("-H", f"{ord(key):02x}")
                pane.assert_ended(0)
                # The end screen goes with the alternate screen: the pane's
                # own, empty, is back, its cursor where it was.
                self.assertEqual(pane.screen(), [])
                self.assertEqual(pane.cursor(), (0, 0))

    def test_signals(self):
        # A hangup says the terminal is gone, which ends the game like the end of its keys.
        for sig, status in ((signal.SIGTERM, -signal.SIGTERM), (signal.SIGHUP, 1),
                            (signal.SIGQUIT, -signal.SIGQUIT), (signal.SIGINT, -signal.SIGINT)):
            with self.subTest(sig.name):
                pane = Pane(self)
                pane.wait_board("***", 10)
                self.assertNotEqual(pane.stty(), pane.before)
                os.kill(pane.pid, sig)
                pane.assert_ended(status)
                self.assertEqual(pane.screen(), [])
                self.assertEqual(pane.cursor(), (0, 0))

    def test_quit_key(self):
        # The quit character the terminal had at start ends the game at once,
        # with status 1; disabled, Ctrl-\ is a guess like any other key.
        cases = [("Ctrl-\\ by default", None, [], "1c"),
                 ("set to Ctrl-]", ["quit", "^]"], ["1c"], "1d"),
                 ("disabled", ["quit", "undef"], ["1c", "1d"], None)]
        for name, stty, guesses, quit in cases:
            with self.subTest(name):
                pane = Pane(self, stty=stty)
                left = 10 - len(guesses)
                pane.wait_board("***", 10)
                if guesses:
                    pane.keys("-H", *guesses)
                    pane.wait_board("***", left)
                if quit is None:
                    pane.type("о")
                    pane.wait_board("*о*", left)
                    continue
                pane.keys("-H", quit)
                pane.assert_ended(1)
                self.assertEqual(pane.screen(), [])
                self.assertEqual(pane.cursor(), (0, 0))

    def test_missing_word_list(self):
        # A copy of the game with no sample list beside it, so no list is found.
        program, _ = lone_copy(self, None, "viselica")
        pane = Pane(self, words=None, program=program)
        pane.assert_ended(1)
        self.assertIn("word.txt", "\n".join(pane.screen()))

    def test_suspend_and_continue(self):
        pane = Pane(self)
        pane.wait_board("***", 10)
        raw = pane.stty()
        self.assertNotEqual(raw, pane.before)
        os.kill(pane.pid, signal.SIGTSTP)
        poll(self, lambda: pane.state() == "T", "SIGTSTP did not stop the game")
        self.assertEqual(pane.stty(), pane.before)
        os.kill(pane.pid, signal.SIGCONT)
        poll(self, lambda: pane.stty() == raw, "SIGCONT did not bring the game's mode back")
        pane.type("о")
        pane.wait_board("*о*", 10)
        pane.type("кт3")
        pane.assert_ended(0)


@needs("tmux", "stty", "bash")
class Redraw(unittest.TestCase):
    """The board comes back whole when something else has written over it."""

    def assert_redrawn(self, term):
        """The first board whole again, the cursor back after its prompt, and
        the redraw cost no attempt."""
        term.wait_board("***", 10)
        self.assertEqual(term.cursor(), (len(PROMPT), len(board_lines("***", 10)) - 1))
        term.type("о")
        term.wait_board("*о*", 10)

    def test_stopped_from_outside_and_brought_back_with_fg(self):
        shell = Shell(self)
        shell.run_game()
        shell.wait_board("***", 10)
        os.kill(shell.pid, signal.SIGTSTP)
        poll(self, lambda: any("Stopped" in line for line in shell.screen()),
             lambda: "the shell did not report the stop:\n" + "\n".join(shell.screen()))
        shell.type("fg")
        shell.keys("Enter")
        # The shell's lines are gone.
        self.assert_redrawn(shell)

    def test_started_in_the_background_and_brought_back_with_fg(self):
        """Raw mode comes only with fg; the lines still end where they should."""
        shell = Shell(self)
        shell.run_game(background=True)
        # The game stops before its first write: nothing of it on the screen.
        poll(self, lambda: shell.state() == "T", "the game did not stop in the background")
        self.assertFalse(any("Виселица" in line for line in shell.screen()), shell.screen())
        shell.type("fg")
        shell.keys("Enter")
        shell.wait_board("***", 10)
        shell.type("о")
        shell.wait_board("*о*", 10)

    def test_stopped_and_continued_from_outside(self):
        """SIGSTOP gives the game no say; SIGCONT alone tells it to redraw."""
        pane = Pane(self)
        pane.wait_board("***", 10)
        os.kill(pane.pid, signal.SIGSTOP)
        poll(self, lambda: pane.state() == "T", "SIGSTOP did not stop the game")
        tty = os.open(pane.tty, os.O_WRONLY | os.O_NOCTTY)
        os.write(tty, b"\x1b[H\x1b[2Jspoilt")
        os.close(tty)
        pane.wait_screen(["spoilt"], "the screen was not spoilt")
        os.kill(pane.pid, signal.SIGCONT)
        pane.wait_board("***", 10)
        pane.type("о")
        pane.wait_board("*о*", 10)

    def test_resize(self):
        pane = Pane(self)
        pane.wait_board("***", 10)
        # Another program writes over the board.
        tty = os.open(pane.tty, os.O_WRONLY | os.O_NOCTTY)
        os.write(tty, b"\x1b[H\x1b[2Jspoilt")
        os.close(tty)
        pane.wait_screen(["spoilt"], "the screen was not spoilt")
        pane.tmux("resize-window", "-t", "game", "-x", "60", "-y", "20")
        self.assert_redrawn(pane)

    def test_prompt_after_the_end_screen_begins_its_own_row(self):
        shell = Shell(self)
        shell.run_game()
        shell.wait_board("***", 10)
        shell.type(WORD)
        poll(self, lambda: shell.screen()[-1:] == [LAST_MENU_LINE],
             lambda: "no end screen:\n" + "\n".join(shell.screen()))
        shell.type("3")
        # The shell's own screen back, the prompt on the row after the command.
        poll(self, lambda: shell.screen() == ['$ "$VISELICA"', "$"],
             lambda: "the prompt is not on a row of its own:\n" + "\n".join(shell.screen()))
        self.assertEqual(shell.stty(), shell.before)


class Redirected(unittest.TestCase):
    """Output to a pipe, keys from a pipe, no terminal at all."""

    def start(self, stdout):
        folder = make_folder(self)
        return start(self, [VISELICA], cwd=folder, stdin=subprocess.PIPE, stdout=stdout,
                     stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C.UTF-8"))

    def test_output_goes_out_in_blocks_of_512_bytes(self):
        game = self.start(subprocess.PIPE)
        # Two misses and the word: some 900 bytes before the end screen's key.
        game.stdin.write(t("фф" + WORD))
        game.stdin.flush()
        ready, _, _ = select.select([game.stdout], [], [], DEADLINE)
        self.assertTrue(ready, "no block came in time")
        first = os.read(game.stdout.fileno(), 65536)
        self.assertEqual(len(first) % 512, 0, first)
        self.assertTrue(first.startswith(t(TITLE)), first[:40])
        game.stdin.write(b"3")
        rest, err = game.communicate(timeout=DEADLINE)
        self.assertEqual(game.returncode, 0, err)
        out = first + rest
        self.assertGreater(len(out), 512)
        self.assertNotIn(b"\x1b", out)  # no terminal, no clears
        self.assertEqual(out.count(b"\n"), out.count(b"\r\n"))
        self.assertTrue(out.endswith(t(LAST_MENU_LINE)), out[-40:])

    def test_piped_quit_character_is_a_key(self):
        game = self.start(subprocess.PIPE)
        out, err = game.communicate(b"\x1c" + t(WORD + "3"), timeout=DEADLINE)
        self.assertEqual(game.returncode, 0, err)
        self.assertTrue(out.endswith(t("2 - Продолжение игры (9 попыток)\r\n"
                                           + LAST_MENU_LINE)), out[-80:])

    def test_closed_pipe_fails_the_stream_and_the_game_plays_on(self):
        reader, writer = os.pipe()
        os.close(reader)
        game = self.start(writer)
        os.close(writer)
        # More than a block before the end screen, so a write fails mid-game.
        _, err = game.communicate(t("фф" + WORD) + b"3", timeout=DEADLINE)
        # Not -SIGPIPE: choice 3 was read and obeyed, and the end tells of the lost text.
        self.assertEqual(game.returncode, 1, err)
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertIn(b"the pipe's reader has gone", err)


BOARD_END = utf8(f"\n{PROMPT}")


def attempts_left(n):
    return utf8(f"Осталось попыток: {n}\n{PROMPT}")


@needs("strace")
class Writes(unittest.TestCase):
    def test_one_write_between_two_key_reads(self):
        log = os.path.join(harness.folder(self, prefix="viselica-strace-"), "log")
        game = PtyGame(self, env={"ASAN_OPTIONS": harness.traced_asan_options()},
                       prefix=["strace", "-qq", "-o", log, "-e", "trace=openat,read,write"])
        game.until(BOARD_END)
        # A miss, a hit, the rest of the word to the end screen, and 3.
        for key, shown in (("ф", attempts_left(9)), ("о", attempts_left(9)), ("к", BOARD_END),
                           ("т", utf8(LAST_MENU_LINE))):
            game.send(key.encode())
            game.until(shown)
        game.send(b"3")
        status, _ = game.finish()
        self.assertEqual(status, 0)
        # The reads of one key's bytes follow one another; what comes between
        # two keys is the writes of one screen, to standard output or to the
        # descriptor the game opened on the same terminal (a sanitizer's own
        # writes go elsewhere).
        with open(log) as f:
            trace = f.read()
        # Opened again through /proc, or by the terminal's name.
        out = {"1"} | set(re.findall(r'^openat\(AT_FDCWD, "(?:/proc/self/fd/1|%s)",.*= (\d+)$'
                                     % re.escape(game.tty), trace, re.M))
        calls = ["read(0" if m.group(1) == "read" else "write(1"
                 for m in re.finditer(r"^(read|write)\((\d+),", trace, re.M)
                 if (m.group(1), m.group(2)) == ("read", "0") or
                 m.group(1) == "write" and m.group(2) in out]
        writes, counts = 0, []
        for previous, call in zip(["read(0", *calls], calls):
            if call == "write(1":
                writes += 1
            elif previous != "read(0":
                counts.append(writes)
                writes = 0
        counts.append(writes)  # the shell's screen given back
        self.assertEqual(counts, [1] * 6, calls)


class Pty(unittest.TestCase):
    """What a terminal receives, read from its pty."""

    def test_clear_sequence_by_terminal_type(self):
        # vt100's clear carries a padding mark, and dumb has no clear: its
        # boards follow one another. Whether the game writes to the terminal or
        # to a file, the terminal gets that clear five times (four boards and
        # the end screen) and no other escape sequence.
        ansi = b"\x1b[H\x1b[2J"
        cases = [("unset", None, ansi), ("unknown", "no-such-terminal", ansi),
                 ("vt100", "vt100", b"\x1b[H\x1b[J"), ("dumb", "dumb", b"")]
        for name, term, clear in cases:
            for stdout_file in (None, "out"):
                with self.subTest(name, stdout=stdout_file or "the terminal"):
                    game = PtyGame(self, env={"TERM": term}, stdout_file=stdout_file)
                    self.assertEqual(game.win_and_leave(), 0)
                    seen = game.received
                    if stdout_file:
                        self.assertEqual(seen, clear * 5)
                        continue
                    self.assertTrue(seen.startswith(clear + TITLE.encode()), seen[:40])
                    self.assertEqual(seen.count(TITLE.encode()), 4)
                    if clear:
                        self.assertEqual(seen.count(clear), 5)
                    self.assertNotIn(b"\x1b", seen.replace(clear, b"") if clear else seen)
                    self.assertNotIn(b"$<", seen)
                    self.assertNotIn(b"\0", seen)

    def test_keys_piped_line_ends_reach_the_terminal_once(self):
        # The pty translating LF to CR LF itself or not, the terminal gets
        # one CR a line, its settings untouched, and a last line end.
        for onlcr in (True, False):
            with self.subTest(onlcr=onlcr):
                game = PtyGame(self, keys_piped=True, onlcr=onlcr)
                game.send(t(WORD + "3"))
                status, seen = game.finish()
                self.assertEqual(status, 0)
                self.assertNotIn(b"\r\r", seen)
                self.assertEqual(seen.count(b"\n"), seen.count(b"\r\n"))
                self.assertTrue(seen.endswith(utf8(f"\n{LAST_MENU_LINE}\n")), seen[-60:])
                self.assertEqual(termios.tcgetattr(game.master), game.settings)

    def test_bare_esc_gives_its_board_soon(self):
        # Esc alone waits only for the bytes of a key's sequence, a few
        # milliseconds in all. The best of three, so that one slow moment of a
        # busy machine does not decide.
        game = PtyGame(self)
        game.until(BOARD_END)
        waits = []
        for left in (9, 8, 7):
            sent = time.monotonic()
            game.send(b"\x1b")
            game.until(attempts_left(left))
            waits.append(time.monotonic() - sent)
        self.assertLess(min(waits), 0.300, waits)


@needs("strace")
class LateReads(unittest.TestCase):
    def test_a_sequence_read_late_is_still_its_key(self):
        # Every read made 120 ms late, as on a machine too busy to run the
        # game: Up's three bytes came together, so they are still Up (two
        # misses), not Esc and two letters (three).
        game = PtyGame(self, env={"ASAN_OPTIONS": harness.traced_asan_options()},
                       prefix=["strace", "-qq", "-o", "/dev/null", "-e", "trace=read",
                               "-e", "inject=read:delay_exit=120000"])
        game.until(BOARD_END)
        game.send(b"\x1b[A")
        game.send("о".encode())  # a hit, costing nothing: its board tells the misses before it
        shown = game.until(utf8(f"Угаданные символы: *о*\n"))
        self.assertEqual(shown.count(PROMPT.encode()), 2, shown)  # a board a miss, no more
        game.until(attempts_left(8))

    def test_alt_with_a_letter_read_late_is_still_alt(self):
        # Esc and one byte, come together: Alt+Q (two misses), not Esc and
        # the word's q (a miss and a hit).
        game = PtyGame(self, env={"ASAN_OPTIONS": harness.traced_asan_options()}, words="q" + WORD,
                       prefix=["strace", "-qq", "-o", "/dev/null", "-e", "trace=read",
                               "-e", "inject=read:delay_exit=120000"])
        game.until(BOARD_END)
        game.send(b"\x1bq")  # alone in the queue when the Esc is read
        game.until(BOARD_END)
        shown = game.until(BOARD_END)
        self.assertTrue(shown.endswith(utf8("Угаданные символы: ****\n") + attempts_left(8)),
                        shown)


class TerminalGone(unittest.TestCase):
    def test_hangup_writes_what_cout_holds_and_ends_with_status_one(self):
        # As a plain pty the hangup comes as end of input; as the controlling
        # terminal, as SIGHUP too.
        for controlling in (False, True):
            with self.subTest(controlling=controlling):
                self.hang_up(controlling)

    def hang_up(self, controlling):
        folder = make_folder(self)
        master, slave = os.openpty()
        take_terminal = (lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)) if controlling else None
        game = start(self, [VISELICA], cwd=folder, stdin=slave, stdout=subprocess.PIPE,
                     stderr=subprocess.PIPE, preexec_fn=take_terminal,
                     env=dict(os.environ, LC_ALL="C.UTF-8"))
        os.close(slave)
        # Raw mode comes before the word is drawn; a hangup then would end the
        # game before its first board, so wait for the key wait.
        poll(self, lambda: (not termios.tcgetattr(master)[3] & termios.ECHO
                            and harness.reading_keys(game.pid)),
             "the game never waited for a key in raw mode")
        os.close(master)
        out, err = game.communicate(timeout=DEADLINE)
        self.assertEqual(game.returncode, 1, err)
        # The first board was only in the buffer (stdout is a pipe) until the end.
        self.assertTrue(out.startswith(t(TITLE)), out[:40])
        self.assertTrue(out.endswith(t("Осталось попыток: 10\nНажмите русскую букву")
                                     .replace(b"\n", b"\r\n")), out[-60:])


class Koi8r(unittest.TestCase):
    def test_board_and_keys_in_a_koi8r_terminal(self):
        try:
            import pexpect
        except ImportError:
            self.skipTest("needs the pexpect module, not installed")
        folder = make_folder(self)
        env = locale_env(self, "ru_RU.KOI8-R", "ru_RU", "KOI8-R")
        game = pexpect.spawn(VISELICA, cwd=folder, env=env, encoding="koi8-r",
                             dimensions=(25, 80), timeout=DEADLINE)
        self.addCleanup(game.close, force=True)
        self.addCleanup(kill_group, game.pid)  # pexpect's child leads a session of its own

        game.expect_exact(PROMPT)
        board = game.before.replace("\r\n", "\n")
        self.assertIn("\n".join([TITLE, *GALLOWS]), board)
        self.assertIn("Угаданные символы: ***\nОсталось попыток: 10\n", board)
        self.assertNotIn("?", board[board.index(TITLE):])  # the alternate screen's "?" before it

        game.send("о")  # sent as KOI8-R 0xCF
        game.expect_exact("Угаданные символы: *о*\r\nОсталось попыток: 10\r\n" + PROMPT)
        game.send("кт")
        game.expect_exact("Вы выиграли.")
        game.expect_exact(LAST_MENU_LINE)
        game.send("3")
        game.expect_exact(pexpect.EOF)
        game.close()
        self.assertEqual(game.exitstatus, 0)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--pane":
        parser = argparse.ArgumentParser()
        parser.add_argument("--pane", required=True)
        parser.add_argument("--stdout")
        parser.add_argument("--marker")
        parser.add_argument("--stty", type=shlex.split)
        args = parser.parse_args()
        run_in_pane(args.pane, args.stdout, args.marker, args.stty)
    unittest.main()

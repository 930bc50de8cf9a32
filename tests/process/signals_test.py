"""What ends, stops or holds the game from outside, where it used to slip through:
the quit key during a long word choice, a signal while output is stalled on a
descriptor the game could not open afresh, a start in the background with
the board bound for the terminal, a stop the kernel drops, and --help or
--version that cannot write. Every run has a pseudo-terminal as its
controlling terminal, given back as found, and every wait has a deadline."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (DEADLINE, LAUNCHER, VISELICA, WORD, Game, end_of_run, state_of,  # noqa: E402
                     unread)
from harness import Pty as Terminal  # noqa: E402


class WordChoice(unittest.TestCase):
    def test_the_quit_key_ends_a_long_word_choice(self):
        """A list far too long to read in the time, without a line feed: the
        quit key typed during the counting pass ends the game at once."""
        terminal = Terminal(self)
        # Sparse: a terabyte of NUL bytes on no disk.
        game = Game(self, terminal, words=lambda f: f.truncate(1 << 40))
        game.until(terminal.is_raw, "the game never made its keys raw")
        time.sleep(0.2)
        self.assertIn(state_of(game.pid), ("R", "D"), "the game is not reading its list")
        started = time.monotonic()
        terminal.type(termios.tcgetattr(terminal.follower)[6][termios.VQUIT])
        self.assertEqual(game.wait(), 1)
        # Long before the terabyte could have been read, however busy the machine.
        self.assertLess(time.monotonic() - started, 5)
        end_of_run(self, terminal)

    def test_keys_typed_during_the_choice_stay_for_the_game(self):
        """A key read while the choice looks for the quit key is the game's next
        key. Every line of this list has no letter, so the first key is the
        end screen's."""
        terminal = Terminal(self)
        game = Game(self, terminal, words=lambda f: f.truncate(1 << 29))
        game.until(terminal.is_raw, "the game never made its keys raw")
        terminal.type("3")
        # Both passes read the half gigabyte: seconds in a sanitizer build, more
        # on a busy machine.
        self.assertEqual(game.wait(deadline=6 * DEADLINE), 0)
        # The end screen may still be on its way through the terminal to the reader.
        self.assertIsNotNone(terminal.wait_output(lambda shown, _: "Вы выиграли".encode() in shown),
                             terminal.output())
        end_of_run(self, terminal)


class StalledOutput(unittest.TestCase):
    def test_a_signal_ends_the_game_while_a_write_waits_on_a_pipe_it_shares(self):
        """Run as another user, the game cannot open its output pipe afresh
        without blocking; with nobody reading, each signal that ends the game
        still ends it at once."""
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the game as another user")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGUSR1):
            with self.subTest(signal.Signals(sig).name):
                terminal = Terminal(self)
                folder = harness.folder(self, WORD.encode("cp866") + b"\r\n", "viselica-signals-")
                os.chmod(folder, 0o755)
                reader, writer = os.pipe()
                self.addCleanup(os.close, reader)
                keys = (WORD + "1").encode("cp866") * 2000
                process = harness.start(
                    self, ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VISELICA],
                    cwd=folder, stdin=subprocess.PIPE, stdout=writer, stderr=subprocess.DEVNULL)
                os.close(writer)
                process.stdin.write(keys)
                process.stdin.close()
                end = time.monotonic() + DEADLINE
                # Full, or all but the last page's room, which a poll does not count.
                while unread(reader) < 65536 - 4096 or state_of(process.pid) != "S":
                    self.assertLess(time.monotonic(), end, "the output pipe never filled up")
                    time.sleep(0.01)
                fds = os.listdir(f"/proc/{process.pid}/fd")
                pipe = os.readlink(f"/proc/{process.pid}/fd/1")
                self.assertEqual([fd for fd in fds if os.readlink(f"/proc/{process.pid}/fd/{fd}")
                                  == pipe], ["1"], "the game opened its output again")
                os.kill(process.pid, sig)
                started = time.monotonic()
                status = process.wait(DEADLINE)
                self.assertEqual(status, 1 if sig == signal.SIGHUP else -sig)
                self.assertLess(time.monotonic() - started, 6)  # the stalled write waits for none


class Background(unittest.TestCase):
    def test_started_in_the_background_it_draws_nothing(self):
        """Keys and output on the terminal, started as a background job: the
        game stops before its first write, with or without "stty tostop", and
        the terminal keeps its settings and its screen."""
        for tostop in (False, True):
            with self.subTest(tostop=tostop):
                terminal = Terminal(self)
                if tostop:
                    terminal.set_flag(termios.TOSTOP)
                game = Game(self, terminal, mode="bg")
                game.until(lambda: state_of(game.pid) == "T", "the game did not stop")
                time.sleep(0.3)
                self.assertEqual(state_of(game.pid), "T")
                self.assertEqual(terminal.output(), b"")
                self.assertEqual(terminal.settings(), terminal.before)


    def test_started_in_the_background_with_sigttou_ignored_or_held_off(self):
        """No stop can come for the write, and the kernel lets it through: the
        board goes out, as any writer's text would, and the game stops at its
        first key read instead of spinning, its terminal's settings untouched."""
        for ignore in ("SIGTTOU", "block-SIGTTOU"):
            for tostop in (False, True):
                with self.subTest(ignore=ignore, tostop=tostop):
                    terminal = Terminal(self)
                    if tostop:
                        terminal.set_flag(termios.TOSTOP)
                    game = Game(self, terminal, mode="bg", ignore=ignore)
                    game.until(lambda: state_of(game.pid) == "T",
                               "the game did not stop in the background")
                    self.assertIsNotNone(terminal.wait_output(
                        lambda shown, _: harness.TTY_PROMPT in shown), terminal.output())
                    self.assertEqual(terminal.settings(), terminal.before)


class LostForeground(unittest.TestCase):
    def test_raw_mode_is_undone_when_the_terminal_is_taken_meanwhile(self):
        """A SIGCONT from outside lets a stopped game go on before its shell
        has taken the terminal back; the shell takes it while the game sets
        raw mode (held there by strace). The game then stops at its key read
        with the terminal as the shell had it, not raw."""
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("needs strace to hold a call of the game's")
        numbers = {"x86_64": ("16", "14", ("62", "0")),
                   "aarch64": ("29", "135", ("129", "63"))}.get(os.uname().machine)
        if numbers is None:
            self.skipTest("needs the numbers of ioctl, rt_sigprocmask, kill and read here")
        ioctl, sigprocmask, key_read = numbers
        terminal = Terminal(self)
        game_env = dict(os.environ, LC_ALL="C.UTF-8",
                        ASAN_OPTIONS=harness.traced_asan_options())
        # Every ioctl held 0.3 s before it is made.
        game = Game(self, terminal, mode="fg", env=game_env,
                    prefix=[strace, "-qq", "-o", "/dev/null", "-e", "trace=ioctl",
                            "-e", "inject=ioctl:delay_enter=300000"])
        pid = harness.poll(self, lambda: harness.traced_game(game.pid), "strace started no game")
        game.until(terminal.is_raw, "the game never made its keys raw")

        def call():
            try:
                with open(f"/proc/{pid}/syscall") as f:
                    return f.read().split()[:3]
            except OSError:
                return []

        def setting_modes():
            return call() == [ioctl, "0x0", "0x5402"]  # ioctl(0, TCSETS)

        def stop_let_in():
            # Under strace each system call is a tracing stop ("t") too, the
            # mask's own before the stop among them: the stop is the one where
            # SIGTSTP is neither held off nor waiting any more.
            try:
                with open(f"/proc/{pid}/status") as f:
                    masks = dict(line.split(":\t") for line in f if line.startswith("Sig")
                                 or line.startswith("ShdPnd"))
            except OSError:
                return False
            bit = 1 << (signal.SIGTSTP - 1)
            return not any(int(masks[name], 16) & bit for name in ("SigBlk", "SigPnd", "ShdPnd"))

        strace_pid, shell = game.pid, game.process.pid
        end = time.monotonic() + 3 * DEADLINE
        while True:
            os.kill(pid, signal.SIGTSTP)
            # Stopped where the stop is let in, the terminal given back before.
            game.until(lambda: state_of(pid) in ("T", "t") and call()[:1] == [sigprocmask]
                       and stop_let_in() and not terminal.is_raw(),
                       "the game did not stop with its terminal given back")
            os.kill(pid, signal.SIGCONT)
            game.until(setting_modes, "the game did not set raw mode again")
            # strace held still keeps the game in that call for as long as the
            # shell takes, unless its 0.3 s were over before strace stopped.
            os.kill(strace_pid, signal.SIGSTOP)
            game.until(lambda: state_of(strace_pid) == "T", "strace did not stop")
            if setting_modes():
                break
            os.kill(strace_pid, signal.SIGCONT)
            self.assertLess(time.monotonic(), end, "the game was never held setting raw mode")
            game.until(lambda: terminal.is_raw() and harness.reading_keys(pid),
                       "the game did not wait for a key again")
        os.kill(shell, signal.SIGUSR1)  # the shell takes the terminal
        game.until(lambda: os.tcgetpgrp(terminal.master) == shell,
                   "the shell did not take the terminal")
        os.kill(strace_pid, signal.SIGCONT)
        game.until(lambda: not setting_modes(), "raw mode was never set")
        terminal.type("о")
        game.until(lambda: state_of(pid) in ("T", "t") and call()[:1] in ([n] for n in key_read),
                   "the game did not stop at its key read")
        self.assertEqual(terminal.settings(), terminal.before)


class OrphanedStop(unittest.TestCase):
    def test_a_stop_the_kernel_drops_leaves_the_terminal_alone(self):
        """The game leads its session, so its group is orphaned and the kernel
        drops its stops: the terminal's settings are not touched at all, and a
        Ctrl-C typed right after the stop is a key like any other."""
        if shutil.which("strace") is None:
            self.skipTest("needs strace to see the terminal's settings change")
        terminal = Terminal(self)
        folder = harness.folder(self, WORD.encode("cp866") + b"\r\n", "viselica-signals-")
        log = os.path.join(folder, "trace")
        report_r, report_w = os.pipe()
        self.addCleanup(os.close, report_r)
        # strace leads the session and the game's group; its parent is elsewhere.
        # LeakSanitizer cannot work under a tracer: no leak check in this run.
        game_env = dict(os.environ, LC_ALL="C.UTF-8",
                        ASAN_OPTIONS=harness.traced_asan_options())
        env = dict(os.environ, VISELICA_MODE="leader", VISELICA_ENV=json.dumps(game_env),
                   LC_ALL="C.UTF-8")
        # The launcher makes the session itself; its group is ended with the test.
        launcher = harness.start(
            self, [sys.executable, LAUNCHER, str(terminal.follower), str(report_w), "-", "/bin/sh",
             "-c", 'exec strace -o "$0" -e trace=ioctl,read -e signal=TSTP,INT "$1"', log,
             VISELICA],
            cwd=folder, env=env, pass_fds=(terminal.follower, report_w),
            stdin=terminal.follower, stdout=terminal.follower, stderr=subprocess.DEVNULL,
            start_new_session=False)
        os.close(report_w)
        self.addCleanup(harness.kill_group, launcher.pid)

        end = time.monotonic() + DEADLINE
        while not (terminal.is_raw() and "попыток: 10".encode() in terminal.output()):
            self.assertLess(time.monotonic(), end, "no first board")
            time.sleep(0.01)
        pid = harness.child(launcher.pid)
        self.assertIsNotNone(pid)
        os.kill(pid, signal.SIGTSTP)
        terminal.type(b"\x03")
        while "попыток: 9".encode() not in terminal.output():
            self.assertLess(time.monotonic(), end, "the Ctrl-C was not taken as a key")
            time.sleep(0.01)
        self.assertNotEqual(state_of(pid), "T")
        terminal.type(WORD + "3")
        # Traced, the game stops at each of its system calls: slow on a busy machine.
        self.assertEqual(launcher.wait(3 * DEADLINE), 0)
        with open(log) as f:
            trace = f.read()
        # Raw mode set at the start and undone at the end, and never between:
        # the stop, taken or dropped, changed nothing.
        self.assertEqual(len(re.findall(r"ioctl\(0, (?:TCSETS|SNDCTL_TMR_START)", trace)), 2, trace)
        self.assertNotIn("SIGINT", trace)
        end_of_run(self, terminal)


class LibrarySignals(unittest.TestCase):
    def test_signals_32_and_33(self):
        """glibc keeps 32 and 33 for its threads and refuses them to sigaction.
        Built with Linux's own calls the game catches them all the same and
        ends as on any other signal, the terminal and its screen given back;
        built from POSIX calls alone it cannot, and the shell's guide says so
        beside SIGKILL and SIGSTOP."""
        if shutil.which("nm") is None:
            self.skipTest("needs nm to tell the build")
        imported = subprocess.run(["nm", "-D", "--undefined-only", VISELICA], capture_output=True,
                                  text=True, check=True, timeout=DEADLINE).stdout
        if not re.search(r"\bppoll\b", imported):
            with open(os.path.join(harness.SOURCE, "docs", "shell-users.md"), encoding="utf-8") as f:
                guide = " ".join(f.read().split())
            self.assertRegex(guide, r"SIGKILL and SIGSTOP.{0,200}signals 32 and 33")
            return
        for sig in (32, 33):
            with self.subTest(sig=sig):
                terminal = Terminal(self)
                game = Game(self, terminal, env=dict(os.environ, TERM="xterm"))
                game.until_waiting_raw()
                shown = len(terminal.output())
                game.signal(sig)
                self.assertEqual(game.wait(), -sig)
                end_of_run(self, terminal)
                self.assertIsNotNone(terminal.wait_output(
                    lambda out, _: b"\x1b[?1049l" in out[shown:]), "the shell's screen not given back")


class Help(unittest.TestCase):
    def test_a_failed_write_of_the_help_is_named(self):
        """As the game names it: one line on standard error, status 1."""
        for args, redirect, reason in [
                (["--help"], "/dev/full", "no space left on the device"),
                (["--version"], "/dev/full", "no space left on the device"),
                (["--help"], None, "standard output is closed"),
                (["-h"], None, "standard output is closed")]:
            with self.subTest(args=args, redirect=redirect):
                env = dict(os.environ, LC_ALL="C.UTF-8", LANG="ru_RU.UTF-8")
                if redirect is None:
                    got = harness.run(self, [VISELICA, *args], stdin=subprocess.DEVNULL,
                                      capture_output=False, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, env=env,
                                      preexec_fn=lambda: os.close(1))
                else:
                    with open(redirect, "wb") as out:
                        got = harness.run(self, [VISELICA, *args], stdin=subprocess.DEVNULL,
                                          capture_output=False, stdout=out,
                                          stderr=subprocess.PIPE, env=env)
                self.assertEqual(got.returncode, 1)
                err = got.stderr.decode()
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("viselica: ") and reason in err, err)


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""Game: the game under the launcher (launcher.py beside this file) as session
leader, foreground or background job of a terminal, signals ignored at
start; the signals that end it."""

import json
import os
import select
import signal
import subprocess
import sys
import time

from .program import DEADLINE, VISELICA, sanitized
from .texts import PROMPT, WORD, WORD_LIST, utf8
from .processes import kill_group, state_of, unread, waiting_to_write
from .folders import folder
from .terminals import Pty


TTY_PROMPT = utf8(PROMPT)  # as a UTF-8 terminal shows it

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "launcher.py")


class Game:
    """One run of the game under the launcher; `pid` is the game's own, or
    that of `prefix` (a command the game runs under, as strace)."""

    def __init__(self, test, terminal, mode="leader", stdin="tty", stdout="tty",
                 ignore="-", env=None, words=WORD_LIST, stderr=None, prefix=()):
        self.test, self.terminal, self.mode = test, terminal, mode
        self.folder = folder(test, prefix="viselica-hostile-")
        with open(os.path.join(self.folder, "word.txt"), "wb") as f:
            words(f) if callable(words) else f.write(words)
        err_path = os.path.join(self.folder, "err")
        self.err_file = open(err_path, "w+b")
        test.addCleanup(self.err_file.close)
        report_r, report_w = os.pipe()
        self.report = os.fdopen(report_r, "rb", buffering=0)
        test.addCleanup(self.report.close)
        game_env = dict(os.environ if env is None else env)
        game_env.setdefault("LC_ALL", "C.UTF-8")
        launcher_env = dict(os.environ, LC_ALL="C.UTF-8", VISELICA_MODE=mode,
                            VISELICA_ENV=json.dumps(game_env))
        tty = terminal.follower
        # The launcher makes its own session: it is no group leader when it starts.
        self.process = subprocess.Popen(
            [sys.executable, LAUNCHER, str(tty), str(report_w), ignore, *prefix, VISELICA],
            cwd=self.folder, env=launcher_env, pass_fds=(tty, report_w),
            stdin=tty if stdin == "tty" else stdin, stdout=tty if stdout == "tty" else stdout,
            stderr=self.err_file if stderr is None else stderr)
        os.close(report_w)
        test.addCleanup(self.kill)
        self.pid = self.process.pid if mode == "leader" else int(self.read_report())
        self.status = None

    def read_report(self, deadline=DEADLINE):
        line = b""
        end = time.monotonic() + deadline
        while not line.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.report], [], [], left)[0]:
                self.test.fail(f"the game did not end in time; state {state_of(self.pid)!r}, "
                               f"terminal showed {self.terminal.output()[-200:]!r}")
            byte = self.report.read(1)
            if not byte:
                self.test.fail("the launcher ended without a report")
            line += byte
        return line

    def wait(self, deadline=DEADLINE):
        """The game's end as subprocess gives it: the exit status, or minus the
        signal; `deadline` for a game with much to do before it ends."""
        if self.status is None:
            if self.mode == "leader":
                try:
                    self.status = self.process.wait(deadline)
                except subprocess.TimeoutExpired:
                    self.test.fail(f"the game did not end in time; state {state_of(self.pid)!r}")
            else:
                raw = int(self.read_report(deadline))
                self.status = (-os.WTERMSIG(raw) if os.WIFSIGNALED(raw)
                               else os.WEXITSTATUS(raw))
                self.process.wait(DEADLINE)
        return self.status

    def errors(self):
        self.err_file.seek(0)
        return self.err_file.read()

    def kill(self):
        """The game and the launcher, each with its group (one group in the
        leader mode, two in the others)."""
        for pid in {getattr(self, "pid", self.process.pid), self.process.pid}:
            kill_group(pid)
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        try:
            self.process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            pass
        if self.process.stdin is not None:
            self.process.stdin.close()

    def signal(self, sig):
        os.kill(self.pid, sig)

    def until(self, probe, what):
        """Calls `probe` until it gives something true, and returns that."""
        end = time.monotonic() + DEADLINE
        while not (seen := probe()):
            if time.monotonic() > end:
                self.test.fail(f"{what}; state {state_of(self.pid)!r}, "
                               f"terminal showed {self.terminal.output()[-200:]!r}")
            time.sleep(0.005)
        return seen

    def until_waiting_raw(self, prompts=1):
        """Until the game waits for a key on its raw terminal, its `prompts`-th board shown."""
        self.until(lambda: self.terminal.is_raw()
                   and self.terminal.output().count(TTY_PROMPT) >= prompts
                   and state_of(self.pid) == "S", "the game never waited raw for a key")

    def win_and_leave(self):
        """Guesses the word and leaves at the end screen: status 0."""
        self.terminal.type(WORD)
        self.terminal.type("3")
        return self.wait()


ENDING_SIGNALS = ["SIGINT", "SIGQUIT", "SIGTERM", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM",
                  "SIGPROF", "SIGXCPU", "SIGXFSZ", "SIGIO", "SIGPWR", "SIGSYS", "SIGABRT",
                  "SIGTRAP", "SIGSTKFLT"]
FAULTS = ["SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL"]


def ending_signals():
    """Every signal that ends the game, by name: the standard ones this
    machine has, the faults (AddressSanitizer's to report in its builds),
    three real-time ones, and SIGHUP, which ends it with status 1."""
    names = ENDING_SIGNALS + ([] if sanitized() else FAULTS)
    table = {name: getattr(signal, name) for name in names if hasattr(signal, name)}
    table.update({"SIGRTMIN": signal.SIGRTMIN, "SIGRTMIN+3": signal.SIGRTMIN + 3,
                  "SIGRTMAX": signal.SIGRTMAX, "SIGHUP": signal.SIGHUP})
    return table


def end_of_run(test, terminal):
    test.assertEqual(terminal.settings(), terminal.before, "the terminal's settings changed")


def stalled_game(test, mode="leader"):
    """A game on a terminal that nobody reads, in the xterm's alternate screen,
    fed keys (as a UTF-8 terminal sends them) until its output fills the
    terminal and it waits to write; the terminal's master side does not block.
    Gives the terminal and the game."""
    terminal = Pty(test)
    terminal.stop = True  # nobody reads the terminal from here on
    terminal.reader.join(DEADLINE)
    game = Game(test, terminal, mode=mode, env=dict(os.environ, TERM="xterm"))
    os.set_blocking(terminal.master, False)
    game.until(terminal.is_raw, "the game never made its keys raw")
    keys = (WORD + "1").encode() * 1000
    for k in range(0, len(keys), 16):
        if waiting_to_write(game.pid):
            break
        try:
            os.write(terminal.master, keys[k:k + 16])
        except BlockingIOError:
            pass
        game.until(lambda: waiting_to_write(game.pid) or unread(terminal.follower) == 0,
                   "the game did not take its keys")
    game.until(lambda: waiting_to_write(game.pid), "the terminal never filled up")
    return terminal, game

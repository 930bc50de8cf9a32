"""Terminals: Pty, a pseudo-terminal whose output is collected all along;
PtyGame, the game on a pty of its own, its controlling terminal; Tmux and
Shell, a tmux pane (the terminal a person looks at) and bash in one, where
the game is started as a person would."""

import fcntl
import os
import select
import shlex
import struct
import subprocess
import termios
import threading
import time

from .program import DEADLINE, VISELICA
from .texts import WORD, board_lines
from .processes import child, descendants, kill_tree, poll, start, state_of
from .folders import word_folder


class Pty:
    """A pseudo-terminal; what is written to it is collected all along, so that
    no writer waits on a full terminal (unless `stop` is set). `follower` is
    the side a game gets; close_follower() lets the end of its last holder show
    as `gone`."""

    def __init__(self, test, rows=None, columns=None, reading=True):
        self.test = test
        self.master, self.follower = os.openpty()
        if rows:
            fcntl.ioctl(self.follower, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.before = termios.tcgetattr(self.follower)
        self.shown = bytearray()
        self.changed = threading.Condition()
        self.gone = False
        self.stop = False
        self.reader = threading.Thread(target=self.collect, daemon=True)
        test.addCleanup(self.close)
        if reading:
            self.read_on()

    def read_queued(self):
        """What the terminal holds for its reader now, read to its end: for a
        Pty that does not collect, its master side without blocking."""
        shown = bytearray()
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                break
            if not data:
                break
            shown += data
        return shown

    def read_on(self):
        """Starts collecting (a process forked with a thread running may hang)."""
        self.reader.start()

    def collect(self):
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:  # EIO: no one holds the follower side any more
                data = b""
            with self.changed:
                self.shown += data
                self.gone = not data
                self.changed.notify_all()
            if not data:
                return

    def close_follower(self):
        if self.follower is not None:
            os.close(self.follower)
            self.follower = None

    def close(self):
        self.stop = True
        if self.reader.is_alive():
            self.reader.join(2)
        for fd in (self.master, self.follower):
            try:
                if fd is not None:
                    os.close(fd)
            except OSError:
                pass

    def output(self):
        with self.changed:
            return bytes(self.shown)

    def wait_output(self, probe, deadline=DEADLINE):
        """Waits until probe(everything shown so far, gone) is true, and returns
        what was shown; None after `deadline` seconds."""
        end_at = time.monotonic() + deadline
        with self.changed:
            while not probe(bytes(self.shown), self.gone):
                left = end_at - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)
            return bytes(self.shown)

    def settings(self):
        return termios.tcgetattr(self.master if self.follower is None else self.follower)

    def is_raw(self):
        return not self.settings()[3] & (termios.ICANON | termios.ECHO)

    def type(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

    def set_flag(self, flag):
        """Sets a local-mode flag, as stty does, and takes the result as what the game found."""
        settings = self.settings()
        settings[3] |= flag
        termios.tcsetattr(self.follower, termios.TCSANOW, settings)
        self.before = self.settings()


class PtyGame:
    """The game on a pty of its own, its controlling terminal, in a UTF-8
    locale: standard output on it unless `stdout_file` names a file in the
    game's folder, keys from it unless `keys_piped`. `env` is added to the
    environment (None: the variable removed); `onlcr` sets the pty's own LF
    to CR LF translation; `prefix` goes before the program, as strace does;
    `words` is the one word of its list."""

    def __init__(self, test, env=None, keys_piped=False, stdout_file=None, onlcr=True,
                 prefix=(), words=WORD):
        self.test, self.words = test, words
        self.dir = word_folder(test, words, prefix="viselica-terminal-")
        # Read from only once the game is started: no thread runs at the fork.
        self.pty = Pty(test, rows=25, columns=80, reading=False)
        self.master, slave = self.pty.master, self.pty.follower
        self.tty = os.ttyname(slave)  # the terminal's name, by which it may be opened again
        settings = termios.tcgetattr(slave)
        if not onlcr:
            settings[1] &= ~termios.ONLCR
        termios.tcsetattr(slave, termios.TCSANOW, settings)
        self.settings = termios.tcgetattr(slave)
        full_env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        out = slave
        if stdout_file:
            out = os.open(os.path.join(self.dir, stdout_file), os.O_WRONLY | os.O_CREAT, 0o644)
        terminal_fd = 1 if keys_piped else 0
        self.game = start(
            test, [*prefix, VISELICA], cwd=self.dir,
            stdin=subprocess.PIPE if keys_piped else slave,
            stdout=out, stderr=subprocess.DEVNULL, env=full_env,
            preexec_fn=lambda: fcntl.ioctl(terminal_fd, termios.TIOCSCTTY, 0))
        self.pty.close_follower()  # the game's end then shows as the pty's
        if out != slave:
            os.close(out)
        self.pty.read_on()
        self.taken = 0  # of the bytes received, those until() has handed out

    @property
    def received(self):
        return self.pty.output()

    def until_raw(self):
        """Until the game has made its keys raw: keys typed before would be echoed."""
        poll(self.test, lambda: not termios.tcgetattr(self.master)[3] & termios.ECHO,
             "the game never switched its keys to raw mode")

    def send(self, keys):
        """Keys as typed on the terminal, or as bytes down the pipe."""
        if self.game.stdin:
            self.game.stdin.write(keys)
            self.game.stdin.flush()
        else:
            os.write(self.master, keys)

    def until(self, want):
        """Everything the terminal got up to and with `want`, from where the
        last call stopped."""
        seen = self.pty.wait_output(lambda shown, gone: want in shown[self.taken:] or gone)
        if seen is None or want not in seen[self.taken:]:
            self.test.fail(f"{want!r} never came; at the end: {self.received[self.taken:][-300:]!r}")
        cut = seen.index(want, self.taken) + len(want)
        got, self.taken = seen[self.taken:cut], cut
        return got

    def win_and_leave(self):
        """Guesses the word and leaves at the end screen: the exit status, 0.
        Typed once the keys are raw (UTF-8, as the terminal's locale), or
        piped in CP866, as a file of keys would be."""
        if self.game.stdin:
            self.send(self.words.encode("cp866") + b"3")
        else:
            self.until_raw()
            self.send(self.words.encode() + b"3")
        status, _ = self.finish()
        return status

    def finish(self):
        """The game's exit status and all the terminal got that no call took."""
        seen = self.pty.wait_output(lambda shown, gone: gone)
        if seen is None:
            self.test.fail(f"the game did not end; at the end: {self.received[self.taken:][-300:]!r}")
        rest, self.taken = seen[self.taken:], len(seen)
        return self.game.wait(timeout=DEADLINE), rest


class Tmux:
    """`command` (a list, or a string for the shell) in an 80x25 tmux pane of a
    server of its own, in a UTF-8 locale, started in `cwd`, with `env` added.
    The server is no daemon but the test's child, so that a test killed whole
    takes it and its panes along; at the test's end every process below the
    server is killed with its group, then the server."""

    def __init__(self, test, cwd, command, env=None, deadline=DEADLINE):
        self.test, self.deadline = test, deadline
        self.sock = os.path.join(cwd, "tmux.sock")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update(LC_ALL="C.UTF-8", **(env or {}))
        self.server = start(test, ["tmux", "-D", "-u", "-f", "/dev/null", "-S", self.sock],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=self.env).pid
        test.addCleanup(self.kill)  # ahead of the server's own end
        poll(test, lambda: os.path.exists(self.sock), "the tmux server did not start", deadline)
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "game", "-c", cwd,
                  command if isinstance(command, str) else shlex.join(command))
        self.tty = self.tmux("display-message", "-p", "-t", "game", "#{pane_tty}").strip()
        self.pane_pid = int(self.tmux("display-message", "-p", "-t", "game", "#{pane_pid}"))

    def kill(self):
        for pid in descendants(self.server):
            kill_tree(pid)
        self.tmux("kill-server", check=False)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-u", "-f", "/dev/null", "-S", self.sock, *args],
                              env=self.env, capture_output=True, text=True, check=check,
                              timeout=self.deadline).stdout

    def screen(self):
        """The pane's lines, trailing blanks dropped."""
        text = self.tmux("capture-pane", "-p", "-t", "game")
        lines = [line.rstrip() for line in text.split("\n")]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def poll(self, probe, what):
        """poll() with the screen shown when it fails."""
        return poll(self.test, probe, lambda: f"{what() if callable(what) else what}; "
                    "the screen:\n" + "\n".join(self.screen()), self.deadline)

    def wait_screen(self, want, what):
        """Waits until the screen, from its top line, is exactly `want`."""
        poll(self.test, lambda: self.screen() == want,
             lambda: f"{what}; want:\n" + "\n".join(want)
             + "\nthe screen:\n" + "\n".join(self.screen()), self.deadline)

    def wait_board(self, mask, attempts):
        self.wait_screen(board_lines(mask, attempts), f"no board with {mask} and {attempts}")

    def type(self, text):
        self.tmux("send-keys", "-t", "game", "-l", text)

    def keys(self, *names):
        self.tmux("send-keys", "-t", "game", *names)

    def cursor(self):
        """Column and line of the cursor, from 0."""
        x, y = self.tmux("display-message", "-p", "-t", "game", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def stty(self):
        return subprocess.run(["stty", "-F", self.tty, "-g"], capture_output=True, text=True,
                              check=True, timeout=self.deadline).stdout.strip()


class Shell(Tmux):
    """bash in the pane, at its prompt "$", in a folder with WORD as its word
    list, where the game is started as a person would, by typing its path.
    Without line editing the terminal keeps the shell's settings at the prompt
    too, so that stty -g can be compared."""

    def __init__(self, test):
        self.dir = word_folder(test, prefix="viselica-terminal-")
        super().__init__(test, self.dir, [
            "env", "PS1=$ ", f"HISTFILE={os.path.join(self.dir, 'history')}",
            "bash", "--norc", "--noprofile", "--noediting", "-i"], env={"VISELICA": VISELICA})
        self.wait_screen(["$"], "no shell prompt")
        self.before = self.stty()
        self.shell = self.pane_pid
        self.pid = None

    def run_game(self, background=False):
        """Types the game's command, as a background job with `background`."""
        self.type('"$VISELICA" &' if background else '"$VISELICA"')
        self.keys("Enter")
        self.pid = poll(self.test, lambda: child(self.shell), "the shell did not start the game")

    def state(self):
        """The game's process state letter (S sleeping, T stopped)."""
        return state_of(self.pid)

"""What the Python tests of the game share.

    the program      VISELICA, the game under test (the default preset's build
                     unless the variable names another), and RUNNER for wine
    texts            the game's texts as the CP866 bytes it writes and as the
                     lines a terminal shows; WORD, the one word of most lists
    processes        start(), run() and run_alone(): every process a test
                     starts leads a process group of its own and is killed
                     with its group when it ends, when the test ends or when
                     a deadline passes
    waits            poll(), every wait with a deadline
    Run              the game with keys piped in as the test goes, standard
                     output to a file
    folders          folder(), word_folder(), lone_copy(); locale_env() for
                     odd locales
    clock            stopped_clock(): the environment of a run whose clock
                     stands still at a given second
    Pty              a pseudo-terminal whose output is collected all along
    PtyGame          the game on a pty of its own, its controlling terminal
    Tmux, Shell      a tmux pane, the terminal a person looks at, and bash in
                     one, where the game is started as a person would
    Game             the game under LAUNCHER: session leader, foreground or
                     background job of a terminal, signals ignored at start
    installs         check_tree(), what an install lays out under a prefix

A test file imports it from its own folder, so that any of them runs alone:
python3 tests/games_test.py from the repository root. No test file imports
another: what two of them use lives here."""

import calendar
import ctypes
import fcntl
import glob
import gzip
import itertools
import json
import os
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def program(default="build/default/game/viselica"):
    """The game under test: $VISELICA, else `default` under the sources."""
    return os.path.abspath(os.environ.get("VISELICA", os.path.join(SOURCE, default)))


def runner(default=""):
    """The command the game runs under ($VISELICA_RUNNER, such as wine), as a list."""
    return shlex.split(os.environ.get("VISELICA_RUNNER", default))


VISELICA = program()
DEADLINE = 10.0  # seconds any one awaited state may take, sanitizers included


def sanitized(path=VISELICA):
    """Whether the game is built with AddressSanitizer."""
    with open(path, "rb") as f:
        return b"AddressSanitizer" in f.read()


# ---- texts ------------------------------------------------------------------

def t(text):
    """A text as the CP866 bytes the game writes."""
    return text.encode("cp866")


def crlf(data):
    return data.replace(b"\n", b"\r\n")


def utf8(text):
    """Text as a UTF-8 terminal receives it from the game: every line end CR LF."""
    return text.replace("\n", "\r\n").encode()


WORD = "кот"  # the one word of the lists that tests play by heart
WORD_LIST = t(WORD) + b"\r\n"  # as a DOS editor saves it


TITLE = 'Игра "Виселица"'
GALLOWS = ["  ╔/═══╗", "  ║    ║", "  ║   (_)", "  ║", "  ║", "══╩══"]
MASK = "Угаданные символы: "
ATTEMPTS = "Осталось попыток: "
PROMPT = "Нажмите русскую букву"
LOST, WON = "Вы проиграли.", "Вы выиграли."
# The end screen after its first line; the attempts left go between the two.
CHOICES = "\nВыберите действие: \n1 - Новая игра (10 попыток)\n2 - Продолжение игры ("
CHOICES_END = " попыток)\n3 - Выход из программы"
LAST_MENU_LINE = CHOICES_END.split("\n")[-1]
# A board from its first line up to its mask.
BOARD_TOP = "\n".join([TITLE, *GALLOWS, "", "", MASK])


def board(mask, popitka=None, key=None):
    """One turn as bytes: title, gallows, mask line; unless won, the attempts,
    the prompt and the echo of `key` (bytes)."""
    out = t(BOARD_TOP) + (mask if isinstance(mask, bytes) else t(mask))
    if popitka is not None:
        out += t("\n" + ATTEMPTS) + str(popitka).encode()
        out += t("\n" + PROMPT) + key + b"\n"
    return out


def end_screen(popitka):
    """The end screen as bytes, up to where it waits for its key."""
    first = LOST if popitka == 0 else WON
    return t(first + "\n" + CHOICES) + str(popitka).encode() + t(CHOICES_END)


def board_lines(mask, attempts):
    """The screen lines of a board that waits for a key."""
    return [TITLE, *GALLOWS, "", "", MASK + mask, ATTEMPTS + str(attempts), PROMPT]


def end_lines(popitka):
    """The screen lines of the end screen, trailing blanks dropped."""
    text = (LOST if popitka == 0 else WON) + "\n" + CHOICES + str(popitka) + CHOICES_END
    return [line.rstrip() for line in text.split("\n")]


def first_difference(got, want):
    """Where two byte strings part, with a few readable bytes around it."""
    k = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    lo = max(0, k - 40)
    show = lambda b: repr(b[lo:k + 40].decode("cp866"))  # noqa: E731
    return (f"first difference at byte {k} (got {len(got)} bytes, want {len(want)}):\n"
            f"  got:  {show(got)}\n  want: {show(want)}")


# ---- processes --------------------------------------------------------------

def kill_group(pgid):
    """SIGKILL to the process group `pgid`, which may be gone already; never the test's own."""
    if pgid == os.getpgrp():
        return
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def children_by_parent():
    """Every process's children, by its pid, from /proc."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    return children


def child(pid):
    """A child of `pid`, or None while it has none."""
    return next(iter(children_by_parent().get(pid, [])), None)


def descendants(pid):
    """The pids below `pid` in the process tree, from /proc."""
    children = children_by_parent()
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def kill_tree(pid):
    """SIGKILL to `pid`, to everything below it and to their process groups."""
    below = descendants(pid)
    for member in [pid, *below]:
        try:
            os.kill(member, signal.SIGSTOP)  # no new children while the tree goes
        except (ProcessLookupError, PermissionError):
            pass
    for member in [pid, *below]:
        try:
            kill_group(os.getpgid(member))
        except (ProcessLookupError, PermissionError):
            pass
        try:
            os.kill(member, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


def reap(process):
    """Kills `process` with its group and reaps it; closes its pipes."""
    kill_group(process.pid)
    try:
        process.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        pass
    for pipe in (process.stdin, process.stdout, process.stderr):
        if pipe is not None:
            try:
                pipe.close()
            except OSError:
                pass


def start(test, argv, **popen):
    """subprocess.Popen(argv), leading a session and process group of its own
    (so no terminal of the test's reaches it), ended with that group when
    the test ends."""
    popen.setdefault("start_new_session", True)
    process = subprocess.Popen(argv, **popen)
    test.addCleanup(reap, process)
    return process


def finish(test, process, keys=None, timeout=DEADLINE):
    """process.communicate(keys) within `timeout`: (stdout, stderr); fails the
    test, with the group killed, if it does not end in time."""
    try:
        return process.communicate(keys, timeout=timeout)
    except subprocess.TimeoutExpired:
        reap(process)
        test.fail(f"{process.args[0]} did not end within {timeout} s")


def run_alone(argv, input=None, timeout=DEADLINE, capture_output=True, **popen):
    """subprocess.run(argv) leading a session of its own, whose group is
    killed when it ends or outlives `timeout` (then TimeoutExpired is raised):
    for class set-ups, which have no test to clean up after."""
    if input is not None:
        popen["stdin"] = subprocess.PIPE
    if capture_output:
        popen.setdefault("stdout", subprocess.PIPE)
        popen.setdefault("stderr", subprocess.PIPE)
    process = subprocess.Popen(argv, start_new_session=True, **popen)
    try:
        out, err = process.communicate(input, timeout=timeout)
    finally:
        reap(process)
    return subprocess.CompletedProcess(argv, process.returncode, out, err)


def run(test, argv, input=None, timeout=DEADLINE, capture_output=True, **popen):
    """run_alone() in a test: the result, or a failed test when the run
    outlives `timeout`."""
    try:
        return run_alone(argv, input, timeout, capture_output, **popen)
    except subprocess.TimeoutExpired:
        test.fail(f"{argv[0]} did not end within {timeout} s")


def send(pipe, data, ended_ok=False):
    """Writes keys to the game's pipe. With `ended_ok`, a game that has already
    ended (a broken pipe) is no fault: the test is about something else."""
    try:
        pipe.write(data)
        pipe.flush()
    except BrokenPipeError:
        if not ended_ok:
            raise


def state_of(pid):
    """The process state letter from /proc: R, S, T (stopped), Z; None when gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


# The numbers of the waits' system calls, x86-64 and arm64: ppoll, and
# pselect6, where a build from POSIX calls alone waits.
PPOLL = {"x86_64": "271", "aarch64": "73"}.get(os.uname().machine)
PSELECT = {"x86_64": "270", "aarch64": "72"}.get(os.uname().machine)


def reading_keys(pid):
    """Whether the game blocks in its key wait: a read of descriptor 0 or the
    wait's ppoll or pselect; False when it is gone."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()
    except (FileNotFoundError, ProcessLookupError):
        return False
    return len(call) > 1 and (call[0] in (PPOLL, PSELECT) or call[0] in ("0", "63") and call[1] == "0x0")


def waiting_to_write(pid):
    """Whether the game waits for room for its output: the key wait polls
    three descriptors (standard input, the wake pipe, the stop's), the output
    wait two (its own and the stop's); with pselect, for writing only."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()
    except OSError:
        return False
    return (len(call) > 3 and call[0] == PPOLL and int(call[2], 16) == 2
            or call[0] == PSELECT and call[2] == "0x0" and call[3] != "0x0")


RUNNER = runner()  # what the game runs under, such as wine for the Windows exe


class Run:
    """The game in a folder of its own, keys fed through a pipe as the test goes,
    standard output and standard error to files."""

    def __init__(self, test, word_list, program=VISELICA):
        self.test = test
        self.dir = folder(test, word_list)
        self.out = open(os.path.join(self.dir, "out"), "wb+")
        self.err = open(os.path.join(self.dir, "err"), "wb+")
        test.addCleanup(self.out.close)
        test.addCleanup(self.err.close)
        # A session of its own: no controlling terminal, so clears go nowhere.
        self.proc = start(test, RUNNER + [program], cwd=self.dir,
                          stdin=subprocess.PIPE, stdout=self.out, stderr=self.err, bufsize=0,
                          env=dict(os.environ, LC_ALL="C.UTF-8"))

    def words(self, data):
        with open(os.path.join(self.dir, "word.txt"), "wb") as f:
            f.write(data)

    def keys(self, data, ended_ok=False):
        """Sends keys; with `ended_ok`, to a game that may have ended already."""
        send(self.proc.stdin, data, ended_ok)

    def drained(self, deadline=DEADLINE):
        """Waits until the game has read every key sent so far."""
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            if unread(self.proc.stdin) == 0:
                return
            time.sleep(0.005)
        raise AssertionError("the game stopped reading keys")

    def finish(self, timeout=30):
        """Closes the keys and returns (status, stdout bytes, stderr bytes)."""
        finish(self.test, self.proc, None, timeout)
        self.out.seek(0)
        self.err.seek(0)
        return self.proc.returncode, self.out.read(), self.err.read()


def unread(pipe):
    """The bytes written to `pipe` (a file or a descriptor) that no one has read yet."""
    fd = pipe if isinstance(pipe, int) else pipe.fileno()
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, bytes(4)), sys.byteorder)


# ---- waits ------------------------------------------------------------------

def poll(test, probe, what, deadline=DEADLINE):
    """Calls `probe` until it gives something true, and returns that; fails the
    test with `what` (a string, or a function of nothing) after `deadline` seconds."""
    end_at = time.monotonic() + deadline
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end_at:
            test.fail(what() if callable(what) else what)
        time.sleep(0.02)


def needs(*tools):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    return unittest.skipIf(missing, f"needs {', '.join(missing)}, not installed")


# ---- folders and locales ----------------------------------------------------

def folder(test, words=None, prefix="viselica-"):
    """A folder of the test's own, removed at its end; with `words` (bytes) as its word.txt."""
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    if words is not None:
        with open(os.path.join(path, "word.txt"), "wb") as f:
            f.write(words)
    return path


def word_folder(test, words=WORD, prefix="viselica-"):
    """A folder of the test's own, with a one-word CP866 word.txt, CR LF
    ended, unless `words` is None."""
    return folder(test, None if words is None else t(words) + b"\r\n", prefix)


SAMPLE = os.path.join("share", "games", "viselica", "word.txt")  # under the program's prefix


def lone_copy(test, sample=None, name=None):
    """A copy of the game as <prefix>/games/<name>, where its sample list holds
    `sample` (bytes) or, for None, is not there. Returns (program, sample path)."""
    prefix = folder(test)
    os.mkdir(os.path.join(prefix, "games"))
    copy = shutil.copy2(VISELICA, os.path.join(prefix, "games", name or os.path.basename(VISELICA)))
    sample_path = os.path.join(prefix, SAMPLE)
    if sample is not None:
        os.makedirs(os.path.dirname(sample_path))
        with open(sample_path, "wb") as f:
            f.write(sample)
    return copy, sample_path


def locale_env(test, name, source, charmap):
    """An environment whose locale `name` has `charmap`: the system's, or one
    generated from `source` into a folder of the test's own; skips the test
    where neither can be had."""
    def got(env):
        return subprocess.run(["locale", "charmap"], env=env, capture_output=True, text=True,
                              timeout=DEADLINE).stdout.strip()

    env = dict(os.environ, LC_ALL=name)
    env.pop("LANGUAGE", None)
    env.pop("LOCPATH", None)
    if got(env) == charmap:
        return env
    if shutil.which("localedef") is None:
        test.skipTest("needs localedef (Debian package libc-bin), not installed")
    where = folder(test, prefix="viselica-locale-")
    made = subprocess.run(["localedef", "-c", "-i", source, "-f", charmap,
                           os.path.join(where, name)], capture_output=True, text=True,
                          timeout=60)
    env["LOCPATH"] = where
    if got(env) != charmap:
        test.skipTest(f"no {source} locale source or {charmap} charmap to build from "
                      f"(Debian package locales): {made.stderr.strip()}")
    return env


# ---- clock ------------------------------------------------------------------

def stopped_clock(test, env, when):
    """`env` for a run whose clock stands at `when` ("YYYY-MM-DD hh:mm:ss",
    UTC). libfaketime is preloaded directly, without the faketime wrapper,
    and shares its state through a semaphore and memory of the test's own:
    otherwise it makes them under the game's pid in /dev/shm, where a killed
    run leaves them behind. Under AddressSanitizer, whose start-up deadlocks
    with libfaketime's, the test clock built beside the tests stands in."""
    env = {k: v for k, v in env.items() if not k.startswith("FAKETIME")}
    env["TZ"] = "UTC"
    if sanitized():
        shim = os.environ.get("VISELICA_STOPPED_CLOCK", os.path.join(
            os.path.dirname(os.path.dirname(VISELICA)), "tests", "libstopped_clock.so"))
        if not os.path.exists(shim):
            test.fail(f"{shim} is not built")
        seconds = calendar.timegm(time.strptime(when, "%Y-%m-%d %H:%M:%S"))
        env.update(LD_PRELOAD=shim, VISELICA_TEST_TIME=str(seconds))
        # The library is preloaded ahead of the sanitizers' runtime.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        return env
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
                   + glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        test.skipTest("libfaketime is not installed (tools/deps.sh test installs faketime)")
    name = f"/viselica-clock-{os.getpid()}-{next(_clocks)}"
    libc = ctypes.CDLL(None, use_errno=True)
    libc.sem_open.restype = ctypes.c_void_p
    libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
    sem = libc.sem_open(name.encode(), os.O_CREAT | os.O_EXCL, 0o600, 1)
    if sem is None or sem == ctypes.c_void_p(-1).value:
        raise OSError(ctypes.get_errno(), f"sem_open {name}")
    libc.sem_close(ctypes.c_void_p(sem))
    test.addCleanup(os.remove, f"/dev/shm/sem.{name[1:]}")
    with open(f"/dev/shm/{name[1:]}", "xb") as f:
        f.truncate(4096)  # room for libfaketime's shared counters, all zero
    test.addCleanup(os.remove, f"/dev/shm/{name[1:]}")
    # A stopped clock for the time of day only: the key waits keep a running
    # monotonic clock.
    env.update(LD_PRELOAD=found[0], FAKETIME=when, FAKETIME_SHARED=f"{name} {name}",
               FAKETIME_DONT_FAKE_MONOTONIC="1")
    return env


_clocks = itertools.count()


# ---- terminals --------------------------------------------------------------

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
        self.test = test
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


# ---- the launcher -----------------------------------------------------------

TTY_PROMPT = utf8(PROMPT)  # as a UTF-8 terminal shows it

# Starts the game as argv[4:] on the terminal whose descriptor is argv[1]:
#   leader      the game leads a session of its own with that controlling
#               terminal; its process group is orphaned (its parent, the test,
#               is in another session), so the kernel drops its stops
#   fg, bg      a session led by this script, as a job-control shell is, with
#               the game in a process group of its own, in the foreground or
#               in the background; this script reports the game's pid and then
#               its wait status on descriptor argv[2]; SIGUSR1 makes it take
#               the terminal back from the game
#   script      as fg, but the job is a script whose child is the game, in
#               the script's group; the script reports for it
# argv[3] lists signals to ignore, or "-"; "close-stdout" among them closes
# standard output instead, and "block-" before a name holds that signal off. The game's environment comes as JSON in
# VISELICA_ENV: this script runs in a locale Python knows.
LAUNCHER = r"""
import fcntl, json, os, resource, signal, sys, termios
tty, report, ignore, argv = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:]
mode, game_env = os.environ["VISELICA_MODE"], json.loads(os.environ["VISELICA_ENV"])
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
os.setsid()
fcntl.ioctl(tty, termios.TIOCSCTTY, 0)

def become_game():
    for sig in (signal.SIGPIPE, signal.SIGXFSZ):  # Python's own, not the game's
        signal.signal(sig, signal.SIG_DFL)
    for name in ignore.split(","):
        if name == "close-stdout":
            os.close(1)
        elif name.startswith("block-"):
            signal.pthread_sigmask(signal.SIG_BLOCK, [getattr(signal, name[6:])])
        elif name != "-":
            signal.signal(getattr(signal, name), signal.SIG_IGN)
    for fd in (tty, report):
        if fd > 2:
            os.close(fd)
    os.execve(argv[0], argv, game_env)

if mode == "leader":
    become_game()
signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # the shell's own terminal calls
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    if mode in ("fg", "script"):
        os.tcsetpgrp(tty, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    if mode == "script":
        # A script run as a job: the game is its child, in its group.
        game = os.fork()
        if game == 0:
            become_game()
        os.write(report, b"%d\n" % game)
        os.write(report, b"%d\n" % os.waitpid(game, 0)[1])
        os._exit(0)
    become_game()
try:
    os.setpgid(pid, pid)
    if mode in ("fg", "script"):
        os.tcsetpgrp(tty, pid)
except OSError:
    pass  # the child did it first, or is gone
# SIGUSR1 takes the terminal back, as a shell does once its job has stopped.
signal.signal(signal.SIGUSR1, lambda *_: os.tcsetpgrp(tty, os.getpgrp()))
if mode != "script":
    os.write(report, b"%d\n" % pid)
    os.write(report, b"%d\n" % os.waitpid(pid, 0)[1])
else:
    os.waitpid(pid, 0)
"""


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
            [sys.executable, "-c", LAUNCHER, str(tty), str(report_w), ignore, *prefix, VISELICA],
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


# ---- installs ---------------------------------------------------------------

BUILD = os.environ.get("VISELICA_BUILD_DIR", os.path.join(SOURCE, "build", "default"))
PREFIX = os.environ.get("VISELICA_PREFIX", "/usr/local")  # the prefix the build was configured for
# Where things go under a prefix (SAMPLE above is the list's).
GAME = "games/viselica"
DESKTOP = "share/applications/viselica.desktop"
# The Russian page is UTF-8 (-k) and needs a device with Cyrillic glyphs, as man uses.
PAGES = {"share/man/man6/viselica.6.gz": [], "share/man/ru/man6/viselica.6.gz": ["-k", "-Tutf8"]}
PACKAGE_SAMPLE = "/usr/share/games/viselica/word.txt"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_tree(test, root, prefix):
    """The installed files under `root`, laid out for `prefix`, the one the game runs from."""
    game = os.path.join(root, GAME)
    test.assertTrue(os.path.isfile(game) and os.access(game, os.X_OK), game)
    test.assertEqual(read(os.path.join(root, SAMPLE)), read(os.path.join(SOURCE, "word.txt")))
    test.assertTrue(os.path.isfile(os.path.join(root, DESKTOP)), DESKTOP)
    for page in PAGES:
        with test.subTest(page=page):
            packed = read(os.path.join(root, page))
            # gzip -9n: no file name, no time stamp, best compression (XFL 2).
            test.assertEqual(packed[:2], b"\x1f\x8b")
            test.assertEqual((packed[3] & 0x08, packed[4:8], packed[8]), (0, bytes(4), 2))
            text = gzip.decompress(packed).decode("utf-8")
            test.assertTrue(text.startswith(".") and ".TH VISELICA 6" in text)
            test.assertNotIn("@", text, "a placeholder was left unfilled")
            test.assertIn(f"\\fI{PACKAGE_SAMPLE}\\fR", text)
            test.assertIn(f".I {SAMPLE}\n", text)
            # A prefix named in a page must be the one the game is installed to.
            for other in {PREFIX, "/usr/local", SOURCE} - {prefix, "/usr"}:
                test.assertNotIn(other + "/", text)

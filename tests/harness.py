"""What the Python tests of the game share.

    the program      VISELICA, the game under test (the default preset's build
                     unless the variable names another), and RUNNER for wine
    texts            the game's texts as the CP866 bytes it writes and as the
                     lines a terminal shows
    processes        start(), run() and run_alone(): every process a test
                     starts leads a process group of its own and is killed
                     with its group when it ends, when the test ends or when
                     a deadline passes
    waits            poll(), every wait with a deadline
    folders          folder(), lone_copy(); locale_env() for odd locales
    clock            stopped_clock(): the environment of a run whose clock
                     stands still at a given second
    Pty              a pseudo-terminal whose output is collected all along
    Tmux             a tmux pane, the terminal a person looks at

A test file imports it from its own folder, so that any of them runs alone:
python3 tests/games_test.py from the repository root."""

import calendar
import ctypes
import fcntl
import glob
import itertools
import os
import select
import shlex
import shutil
import signal
import struct
import subprocess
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


def reading_keys(pid):
    """Whether the game blocks in its key wait: a read of descriptor 0 or the
    wait's ppoll (x86-64 and arm64 numbers); False when it is gone."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()
    except (FileNotFoundError, ProcessLookupError):
        return False
    return len(call) > 1 and (call[0] in ("271", "73") or call[0] in ("0", "63") and call[1] == "0x0")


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

"""Processes and waits: start(), run() and run_alone() (every process a test
starts leads a process group of its own and is killed with its group when it
ends, when the test ends or when a deadline passes); Run, the game with keys
piped in as the test goes; poll(), a wait with a deadline."""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import termios
import time
import unittest

from .program import DEADLINE, RUNNER, VISELICA
from .folders import folder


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


def traced_asan_options():
    """ASAN_OPTIONS for a game run under a tracer (strace), where
    LeakSanitizer cannot work: the caller's own, leak checks off."""
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))


def traced_game(pid):
    """The child of strace `pid` that runs the game's program, or None: strace
    forks children of its own first, to try ptrace on."""
    program = os.path.realpath(VISELICA)
    for child in children_by_parent().get(pid, []):
        try:
            if os.readlink(f"/proc/{child}/exe") == program:
                return child
        except OSError:
            pass
    return None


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

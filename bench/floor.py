"""The game against its floor (bench/floor.c): the reads and writes of the
game's own run, taken from an strace log of it, made again by a C program that
does nothing else. Two figures:

- piped games: keys from a pipe, output to a file; CPU time (user + system,
  of the process alone) of the game and of the floor replaying its reads of
  the keys and the list and its writes, in the same sizes and order;
- start-up: on a pty, from the spawn to the first board's prompt on the
  terminal, of the game and of the floor writing the same bytes after the
  same reads of the list.

What the game does besides (signal masks, polls, the loader, the locale,
terminfo) is what the ratio measures."""

import os
import re
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

PROMPT = "Нажмите русскую букву".encode()  # the end of a board, in UTF-8 on the pty

CALL = re.compile(r'^(\w+)\((.*)\)\s+= (-?\d+)')


def strings(args):
    """The strings among a call's arguments, as bytes (strace -xx writes every
    byte as \\xNN)."""
    return [bytes.fromhex(s.replace("\\x", "")) for s in re.findall(r'"((?:\\x[0-9a-f]{2})*)"', args)]


def records(log, up_to_first_key=False):
    """The floor's records for an strace -xx log, the bytes written (for the
    records' DATA), and how many other system calls the game made."""
    out, data, others = bytearray(), bytearray(), 0
    list_fd, out_fds, key_fds = None, {"1"}, {"0"}
    for line in log.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        call, args, result = m.group(1), m.group(2), int(m.group(3))
        fd = args.split(",", 1)[0]
        if call == "openat":
            name = strings(args)[0]
            if name == b"word.txt" and result >= 0:
                list_fd = str(result)
                out += b"O"
            elif name == b"/proc/self/fd/1" and result >= 0:
                out_fds.add(str(result))
            elif name == b"/proc/self/fd/0" and result >= 0:  # piped keys read without blocking
                key_fds.add(str(result))
            else:
                others += 1
        elif call == "close" and fd == list_fd:
            out += b"C"
            list_fd = None
        elif call == "read" and (fd == list_fd or fd in key_fds) and result >= 0:  # a failed one moved nothing
            if fd in key_fds and up_to_first_key:
                break
            size = int(args.rsplit(",", 1)[1])
            out += (b"L" if fd == list_fd else b"K") + struct.pack("<I", size)
        elif call == "write" and fd in out_fds and result > 0:
            out += b"W" + struct.pack("<I", result)
            data += strings(args)[0][:result]
        else:
            others += 1
    return bytes(out), bytes(data), others


def ops(recs):
    """The letters of the records, without their sizes."""
    letters, at = [], 0
    while at < len(recs):
        letters.append(chr(recs[at]))
        at += 5 if recs[at] in b"LKW" else 1
    return letters


def strace_log(game, folder, size, **popen):
    """The game started under strace, which keeps `size` bytes of each string."""
    log = os.path.join(folder, "strace.log")
    proc = subprocess.Popen(["strace", "-qq", "-xx", "-s", str(size), "-o", log,
                             game],
                            cwd=folder, start_new_session=True, **popen)
    return proc, log


def end(proc):
    """Ends a process started here, with its group, unless it has ended."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass


def traced(proc, keys):
    """Feeds the keys to a game under strace and waits for its end."""
    try:
        proc.communicate(keys, timeout=300)
    except subprocess.TimeoutExpired:
        end(proc)
        proc.wait()
        sys.exit("floor: the traced game did not end")


def cpu_of(argv, folder, keys):
    """User + system seconds of one run with `keys` piped in, output to a file."""
    with open(os.path.join(folder, "out"), "wb") as out:
        proc = subprocess.Popen(argv, cwd=folder, stdin=subprocess.PIPE, stdout=out,
                                stderr=subprocess.DEVNULL, start_new_session=True)
    feeder = threading.Thread(target=lambda: (proc.stdin.write(keys), proc.stdin.close()))
    feeder.start()
    deadline = threading.Timer(300, end, [proc])  # a run that hangs is ended, and fails
    deadline.start()
    _, status, usage = os.wait4(proc.pid, 0)
    deadline.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    feeder.join()
    if proc.returncode != 0:
        sys.exit(f"floor: {argv[0]} ended with status {proc.returncode}")
    return usage.ru_utime + usage.ru_stime


def trace_piped(game, folder, keys, out):
    """Plays the game under strace, keys piped, output to the file `out` in
    `folder`; writes the floor's records there. (Their path, the records, the
    other calls of the game.)"""
    with open(os.path.join(folder, out), "wb") as output:
        proc, log = strace_log(game, folder, 64, stdin=subprocess.PIPE, stdout=output,
                               stderr=subprocess.DEVNULL)
    traced(proc, keys)
    with open(log) as f:
        recs, _, others = records(f.read())
    path = os.path.join(folder, "records")
    with open(path, "wb") as f:
        f.write(recs)
    return path, recs, others


def piped(game, floor, folder, keys, runs=7):
    """(game CPU, floor CPU, other calls of the game), the least of `runs`:
    other work on the machine can only add to a run."""
    path, _, others = trace_piped(game, folder, keys, "out")
    ours, base = [], []
    for _ in range(runs):  # taking turns, so that a busy spell falls on both
        ours.append(cpu_of([game], folder, keys))
        base.append(cpu_of([floor, path], folder, keys))
    return min(ours), min(base), others


def until_prompt(argv, folder):
    """Seconds from the spawn to the prompt on a pty; the process is then ended."""
    master, slave = os.openpty()
    env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
    begin = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=folder, stdin=slave, stdout=slave,
                            stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    os.close(slave)
    try:
        shown, deadline = b"", time.monotonic() + 30
        while PROMPT not in shown:
            if time.monotonic() > deadline:
                sys.exit(f"floor: {argv[0]} showed no board")
            ready, _, _ = select.select([master], [], [], 1)
            if ready:
                try:
                    shown += os.read(master, 65536)
                except OSError:
                    sys.exit(f"floor: {argv[0]} ended before its board")
        return time.perf_counter() - begin
    finally:
        end(proc)
        proc.wait()
        os.close(master)


def start_up(game, floor, folder, runs=31):
    """(game seconds, floor seconds, other calls of the game) to the first
    board: the least of `runs`, game and floor taking turns, and the medians."""
    master, slave = os.openpty()
    env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
    proc, log = strace_log(game, folder, 1 << 20, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                           env=env)
    os.close(slave)
    try:
        shown, deadline = b"", time.monotonic() + 30
        while PROMPT not in shown and time.monotonic() < deadline:
            if select.select([master], [], [], 1)[0]:
                shown += os.read(master, 65536)
        # The terminal shows the board before strace logs its write.
        while True:
            with open(log) as f:
                recs, data, others = records(f.read(), up_to_first_key=True)
            if PROMPT in data or time.monotonic() > deadline:
                break
            time.sleep(0.01)
    finally:
        end(proc)
        proc.wait()
        os.close(master)
    if PROMPT not in data:
        sys.exit("floor: the traced start-up wrote no board")
    paths = [os.path.join(folder, name) for name in ("records", "data")]
    for path, content in zip(paths, (recs, data)):
        with open(path, "wb") as f:
            f.write(content)
    ours, base = [], []
    for _ in range(runs):
        ours.append(until_prompt([game], folder))
        base.append(until_prompt([floor, *paths], folder))
    return (min(ours), min(base), statistics.median(ours), statistics.median(base)), others


def report(game, floor, word_list, keys, games):
    with tempfile.TemporaryDirectory(prefix="viselica-floor-") as folder:
        with open(os.path.join(folder, "word.txt"), "wb") as f:
            f.write(word_list)
        ours, base, others = piped(game, floor, folder, keys)
        print(f"{games:,} piped games: game {ours:.3f} s CPU, floor {base:.3f} s CPU "
              f"(the same reads of keys and list and writes), "
              f"ratio {ours / base:.2f} (least of 7; goal <= 1.5; the game made {others:,} other "
              f"system calls)")
        (ours, base, ours_median, base_median), others = start_up(game, floor, folder)
        print(f"start-up to the first board on a pty: game {ours * 1000:.2f} ms, floor "
              f"{base * 1000:.2f} ms (the same list reads and board bytes), ratio "
              f"{ours / base:.2f} (least of 31; medians {ours_median * 1000:.2f} and "
              f"{base_median * 1000:.2f} ms; the game made {others} other system calls: "
              f"loader, locale, terminfo, terminal)")


def check(build):
    """That the floor still replays the game as it is: a few piped games traced
    and made again write as many bytes, and a traced start-up writes a board.
    Nothing is timed."""
    import run  # noqa: PLC0415 (run imports this module)
    game = os.path.join(build, "game", "viselica")
    floor = os.path.join(build, "bench", "floor")
    keys = run.keys_for(3)
    with tempfile.TemporaryDirectory(prefix="viselica-floor-") as folder:
        with open(os.path.join(folder, "word.txt"), "wb") as f:
            f.write(run.sample_list())
        path, recs, _ = trace_piped(game, folder, keys, "game.out")
        cpu_of([floor, path], folder, keys)
        written = [os.path.getsize(os.path.join(folder, name)) for name in ("game.out", "out")]
        if written[0] == 0 or written[0] != written[1]:
            sys.exit(f"floor: the game wrote {written[0]} bytes, its floor {written[1]}")
        opens, keys_read = ops(recs).count("O"), ops(recs).count("K")
        if opens != 6 or keys_read == 0:  # two opens of the list a game
            sys.exit(f"floor: {opens} opens of the list and {keys_read} key reads traced")
        start_up(game, floor, folder, runs=1)
    print("floor: the floor makes the game's reads and writes")


if __name__ == "__main__":
    check(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench"))

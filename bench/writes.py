#!/usr/bin/env python3
"""Prints how a board reaches a terminal: the write() calls and bytes per board,
counted by strace while the game plays on a pty in a UTF-8 locale (TERM=xterm),
one key at a time as a person types. Usage: writes.py [GAME]"""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE = 'Игра "Виселица"'.encode()
PROMPT = "Нажмите русскую букву".encode()
END = "3 - Выход из программы".encode()
WORDS = ["кот", "электростанция", "абвгдежзийклмнопрстуфхцчшщъыьэюя" "абвгдежзийклмноп"]
MISS = b"q"
UP = b"\x1b[A"


class Terminal:
    """The pty's master side: what the game has shown so far."""

    def __init__(self, master):
        self.master = master
        self.shown = b""

    def wait(self, done):
        deadline = time.monotonic() + 30
        while not done(self.shown):
            if time.monotonic() > deadline:
                sys.exit("writes: the game did not show the screen expected")
            ready, _, _ = select.select([self.master], [], [], 1)
            if ready:
                try:
                    self.shown += os.read(self.master, 65536)
                except OSError:
                    sys.exit("writes: the game ended early")


def play(game, word, keys, folder):
    """The strace log of one game of `word` on a pty, `keys` typed one by one,
    each once the screens it makes are shown, then 3 on the end screen."""
    with open(os.path.join(folder, "word.txt"), "wb") as f:
        f.write(word.encode("cp866") + b"\r\n")
    log = os.path.join(folder, "strace.log")
    master, slave = os.openpty()
    env = dict(os.environ, LC_ALL="C.UTF-8", TERM="xterm")
    proc = subprocess.Popen(["strace", "-qq", "-o", log, "-e", "trace=openat,read,write", game],
                            cwd=folder, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                            env=env, start_new_session=True)
    os.close(slave)
    terminal = Terminal(master)
    boards = 1
    terminal.wait(lambda shown: shown.count(PROMPT) == boards)
    for key in keys:
        boards += 2 if key == UP else 1
        os.write(master, key)
        terminal.wait(lambda shown: shown.count(PROMPT) == boards or END in shown)
    if END not in terminal.shown:
        sys.exit("writes: the keys did not win the game")
    os.write(master, b"3")
    proc.wait(timeout=30)
    os.close(master)
    with open(log) as f:
        return f.read()


def figures(log):
    """(writes, bytes) in each stretch between two keys' reads. The game writes
    to standard output or to a descriptor it opened on the same terminal."""
    out = {"1"} | set(re.findall(r'^openat\(AT_FDCWD, "/proc/self/fd/1",.*= (\d+)$', log, re.M))
    stretches, current, reading = [], [0, 0], True
    for line in log.splitlines():
        if line.startswith("read(0,"):
            if not reading:
                stretches.append(current)
                current = [0, 0]
            reading = True
        elif (m := re.match(r"write\((\d+), .*\)\s+= (\d+)$", line)) and m.group(1) in out:
            reading = False
            current[0] += 1
            current[1] += int(m.group(2))
    stretches.append(current)
    return stretches


def main():
    game = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                           else os.path.join(ROOT, "build/bench/game/viselica"))
    if shutil.which("strace") is None:
        sys.exit("writes: needs strace (tools/deps.sh test installs it)")
    with tempfile.TemporaryDirectory(prefix="viselica-writes-") as folder:
        for word in WORDS:
            letters = list(dict.fromkeys(word))
            keys = [MISS, MISS, UP] + [c.encode() for c in letters]
            stretches = figures(play(game, word, keys, folder))
            # The first board, the boards after single keys, the arrow's two
            # boards; the end screen and the last line end are left out.
            single = [s for i, s in enumerate(stretches[:-2]) if i != 3]
            arrow = stretches[3]
            writes = [s[0] for s in single]
            size = [s[1] for s in single]
            print(f"{len(word):2} letters: {sum(writes) / len(writes):.1f} writes a board "
                  f"({min(writes)}..{max(writes)}), {sum(size) / len(size):.0f} bytes a board "
                  f"({min(size)}..{max(size)}); an arrow key's two boards: {arrow[0]} writes, "
                  f"{arrow[1]} bytes")


if __name__ == "__main__":
    main()
